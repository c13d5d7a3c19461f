/*
 * The conversion is ConvertOperator's RunSteps, set for the version 1.1 layout and LAS output.
 */
#include "files/VrkToLasTaskVrk11.h"

VrkToLasTaskVrk11::VrkToLasTaskVrk11() : ConvertOperator(VrkLayout::V11, ConvertType::Las) {}

VrkToLasTaskVrk11::~VrkToLasTaskVrk11() = default;

void VrkToLasTaskVrk11::Run()
{
    RunSteps();
}
