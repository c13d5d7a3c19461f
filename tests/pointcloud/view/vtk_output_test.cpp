/*
 * Checks that FilterVtkDeprecationNotices drops VTK warnings about deprecation while every other
 * warning or error reaches stderr exactly once, even when the filter is installed twice.
 */
#include "pointcloud/view/vtk_output.h"

#include <gtest/gtest.h>

#include <string>

#include <vtkNew.h>
#include <vtkObject.h>
#include <vtkOutputWindow.h>
#include <vtkPolyData.h>

namespace {

// Counts occurrences of part in text; the search restarts one past each hit, so overlapping
// matches count too.
size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

TEST(VtkOutput, DeprecationNoticesAreLeftOutAndEveryOtherMessageIsPrintedOnce)
{
    FilterVtkDeprecationNotices();
    // A second install must not add a second printer, or each kept message would be counted twice.
    FilterVtkDeprecationNotices();  // a second call changes nothing
    vtkNew<vtkPolyData> object;
    // Capture starts after the filter is in place, so only the three messages below are seen.
    testing::internal::CaptureStderr();
    vtkGenericWarningMacro("vtkSomething::GetCode was deprecated for VTK 9.0 and will be removed");
    vtkGenericWarningMacro("a warning that matters");
    vtkErrorWithObjectMacro(object, "an error that matters");
    const std::string printed = testing::internal::GetCapturedStderr();
    // The word appears only in the first message, so a count of 0 means that whole message was
    // dropped.
    EXPECT_EQ(Count(printed, "deprecated"), 0u) << printed;
    EXPECT_EQ(Count(printed, "a warning that matters"), 1u) << printed;
    EXPECT_EQ(Count(printed, "an error that matters"), 1u) << printed;
}

}  // namespace
