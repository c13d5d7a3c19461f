/*
 * Builds the parentless base task, with its colour coder starting in reflectivity mode.
 */
#include "files/PointLoaderTask.h"

PointLoaderTask::PointLoaderTask() : QObject(nullptr)
{
    m_coder.SetColorMode(ColorCodingMode::Reflectivity);
}

PointLoaderTask::~PointLoaderTask() = default;
