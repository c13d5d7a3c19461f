/*
 * The conversion is ConvertOperator's RunSteps, set for the version 1.0 layout and LAS output.
 */
#include "files/VrkToLasTaskVrk10.h"

VrkToLasTaskVrk10::VrkToLasTaskVrk10() : ConvertOperator(VrkLayout::V10, ConvertType::Las) {}

VrkToLasTaskVrk10::~VrkToLasTaskVrk10() = default;

void VrkToLasTaskVrk10::Run()
{
    RunSteps();
}
