/*
 * The conversion is ConvertOperator's RunSteps, set for the version 1.1 layout and CSV output.
 */
#include "files/VrkToCsvTaskVrk11.h"

VrkToCsvTaskVrk11::VrkToCsvTaskVrk11() : ConvertOperator(VrkLayout::V11, ConvertType::Csv) {}

VrkToCsvTaskVrk11::~VrkToCsvTaskVrk11() = default;

void VrkToCsvTaskVrk11::Run()
{
    RunSteps();
}
