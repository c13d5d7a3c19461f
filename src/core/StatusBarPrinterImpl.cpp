/*
 * Each relay slot re-emits its text tagged with label number 1 or 2.
 */
#include "core/StatusBarPrinterImpl.h"

void StatusBarPrinterImpl::MsgPrintToLabel1Handle(QString str)
{
    emit MsgStatusBarLabelDisplay(1, str);
}

void StatusBarPrinterImpl::MsgPrintToLabel2Handle(QString str)
{
    emit MsgStatusBarLabelDisplay(2, str);
}
