/*
 * The conversion is ConvertOperator's RunSteps, set for the version 1.0 layout and CSV output.
 */
#include "files/VrkToCsvTaskVrk10.h"

VrkToCsvTaskVrk10::VrkToCsvTaskVrk10() : ConvertOperator(VrkLayout::V10, ConvertType::Csv) {}

VrkToCsvTaskVrk10::~VrkToCsvTaskVrk10() = default;

void VrkToCsvTaskVrk10::Run()
{
    RunSteps();
}
