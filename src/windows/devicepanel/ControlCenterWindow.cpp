/*
 * Builds the form, draws side borders only around the frame, and adds the device tree as a
 * stacked-widget page, which then owns it.
 */
#include "windows/devicepanel/ControlCenterWindow.h"

#include "windows/devicepanel/DeviceManagerWidget.h"
#include "ui_ControlCenterWindow.h"

ControlCenterWindow::ControlCenterWindow()
    : QWidget(nullptr), m_ui(std::make_unique<Ui::ControlCenterWindow>())
{
    m_ui->setupUi(this);
    m_ui->frame->setStyleSheet(QStringLiteral(
        "QFrame#frame{border:1px solid rgb(142,155,188); border-top: 0px; border-bottom: 0px}"));
    m_deviceManagerWidget = new DeviceManagerWidget();
    m_ui->stackedWidget->addWidget(m_deviceManagerWidget);
}

ControlCenterWindow::~ControlCenterWindow() = default;
