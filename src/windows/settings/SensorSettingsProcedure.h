#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QComboBox>
#include <QList>
#include <QMessageBox>
#include <QMetaObject>
#include <QString>
#include <QStringList>

#include "devices/device_records.h"

class LidarProxy;
class QEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QObject;
class QPushButton;
class QRadioButton;
class SettingsWidget;

// What every sensor page does alike, written once: filling the controls with their signals
// disconnected, the status labels decoded from the status code, the remembered combo indices
// and the roll-back of a refused change, the work-mode answers, the IP radios and the IP
// confirmation, the reboot question, the octet-field key filter and the behind-a-hub layout.
// A page builds its form, adds its combo items, then hands its combo boxes, its slots and its
// own fill steps to the procedure and forwards its slots to it.
//
// Controls are found on the page by their object names once the form is built; a name the form
// lacks is simply not there (the Arkel page has no mask fields, the Dovra page no fan state),
// and every step skips it. Owned by its page; GUI thread.
class SensorSettingsProcedure {
public:
    // How the page edits addresses: three editable addresses (address, mask, gateway), or the
    // Arkel rule: one address whose first three octets are fixed at 192.168.1, with a fixed mask
    // and gateway and a last-octet range chosen by the code's fifteenth character.
    enum class AddressRule : int32_t { ThreeAddresses, ArkelLastOctet };

    // Calls one proxy operation for a combo's new index; negative on failure.
    using SettingCall = std::function<int(LidarProxy& proxy, int index)>;
    // A page's own fill step, with the info RefreshControls read.
    using InfoStep = std::function<void(const LidarInfo& info)>;

    SensorSettingsProcedure(SettingsWidget* page, const QString& code, AddressRule rule);
    SensorSettingsProcedure(const SensorSettingsProcedure&) = delete;
    SensorSettingsProcedure& operator=(const SensorSettingsProcedure&) = delete;

    // A combo box that sends one setting; ConnectSignals connects the combos in the order they
    // were added. remembered is the page's remembered index of the combo and outlives the
    // procedure.
    template <typename Page>
    void AddSetting(QComboBox* combo, int* remembered, void (Page::*slot)(int), SettingCall call,
                    const QString& failureText)
    {
        Page* page = static_cast<Page*>(m_pageWidget);
        m_combos.push_back(Combo{combo, remembered, std::move(call), failureText, false,
                                 [page, slot](QComboBox* c) {
                                     return QObject::connect(
                                         c, QOverload<int>::of(&QComboBox::currentIndexChanged),
                                         page, slot);
                                 },
                                 QMetaObject::Connection()});
    }
    // The work-mode combo ("Normal", "Power Saving", "Standby").
    template <typename Page>
    void AddWorkMode(QComboBox* combo, int* remembered, void (Page::*slot)(int))
    {
        AddSetting(combo, remembered, slot, SettingCall(), QString());
        m_combos.back().workMode = true;
    }

    // The setting combos several sensor pages have alike: the same items, proxy call and
    // failure text on each page.
    enum class CommonSetting : int32_t {
        WorkMode,
        CoordinateType,
        ImuRate,
        EchoType,
        Fan,
        HighSensitivity
    };
    // Fills the combo with the setting's items and adds it as AddSetting (AddWorkMode for the
    // work mode) does.
    template <typename Page>
    void AddCommonSetting(CommonSetting setting, QComboBox* combo, int* remembered,
                          void (Page::*slot)(int))
    {
        combo->addItems(CommonSettingItems(setting));
        if (setting == CommonSetting::WorkMode) {
            AddWorkMode(combo, remembered, slot);
        } else {
            AddSetting(combo, remembered, slot, CommonSettingCall(setting),
                       QLatin1String(CommonSettingFailure(setting)));
        }
    }

    // The page's step of ShowDeviceInfo (its own setting labels and combos), run after the
    // work-mode and coordinate steps and before the IP radios.
    void SetDeviceInfoStep(InfoStep step) { m_deviceInfoStep = std::move(step); }
    // label_device_type's text for a DeviceType, where a page names the types otherwise than
    // DeviceTypeText.
    void SetDeviceTypeText(std::function<QString(int)> text) { m_typeText = std::move(text); }
    // The setting labels the firmware-exception view clears.
    void SetFirmwareExceptionClears(const QList<QLabel*>& labels) { m_exceptionClears = labels; }

    // The rest of InitUi once the form is built and the combos are added: the key filter on
    // the a, b and c octet fields, one validator on every octet field, ConnectSignals, and the
    // behind-a-hub layout (read from the proxy this once; without a proxy the page keeps the
    // layout of a directly connected sensor).
    void Prepare();

    void ConnectSignals();
    void DisconnectSignals();

    // The page's operations, named as the pages name them.
    void RefreshControls();
    void ShowDeviceInfo();
    void ShowFirmwareException();
    void ShowStatus();
    // A setting combo's slot; combo is the page's combo box the slot belongs to.
    void ChangeSetting(QComboBox* combo, int index);
    void ChangeWorkMode(int index);
    void StaticIpClicked();
    void DynamicIpClicked();
    void ConfirmIp();
    void Reboot();
    // The octet-field filter: a full stop typed in a watched field first moves the focus on by a
    // synthetic Tab. The page then returns its base class's answer.
    void FilterOctetKey(QObject* watched, QEvent* event);

    // The failure texts of the setting combos, shared by the pages that have them.
    static const char kCoordinateFailure[];
    static const char kEchoFailure[];
    static const char kImuFailure[];
    static const char kHighSensitivityFailure[];
    static const char kFanFailure[];
    static const char kRainFogFailure[];
    static const char kScanPatternFailure[];

    // The items, proxy call and failure text of a common setting.
    static QStringList CommonSettingItems(CommonSetting setting);
    static SettingCall CommonSettingCall(CommonSetting setting);
    static const char* CommonSettingFailure(CommonSetting setting);

    // The proxy of the page's code now, or null.
    LidarProxy* Proxy() const;
    const QString& GetCode() const { return m_code; }

    // label_device_type's text for a DeviceType.
    static QString DeviceTypeText(int deviceType);
    // An address number (first octet most significant) as dotted text.
    static QString IpText(uint32_t address);
    // The octet a field holds: a whole number 0 to 255; none for anything else, empty included.
    static std::optional<uint8_t> ReadOctet(const QLineEdit* field);

private:
    struct Combo {
        QComboBox* combo;
        int* remembered;
        SettingCall call;
        QString failureText;
        bool workMode;
        std::function<QMetaObject::Connection(QComboBox*)> connect;
        QMetaObject::Connection connection;
    };
    // One editable address row and the status label that shows its value.
    struct AddressRow {
        std::array<QLineEdit*, 4> fields{};
        QLabel* label = nullptr;
    };

    Combo* FindCombo(QComboBox* combo);
    void Connect(Combo& c);
    void Disconnect(Combo& c);
    // Puts c back to its remembered index without running its slot.
    void RollBack(Combo& c);
    bool PageGone() const;
    // The page's label of that object name, or null.
    QLabel* PageLabel(const char* name) const;
    // The proxy's info, with label_device_type written: the first step of ShowDeviceInfo and
    // ShowFirmwareException. None without a proxy.
    std::optional<LidarInfo> ReadInfoShowingType();
    QList<QLineEdit*> OctetFields() const;
    void ShowAddressLabels(const LidarInfo& info);
    // The checks and record of a static address; false when a box stopped the procedure.
    bool BuildThreeAddressConfig(IpConfig& config);
    bool BuildArkelConfig(IpConfig& config);
    void SendIpConfig(const IpConfig& config);

    SettingsWidget* m_page;
    QWidget* m_pageWidget;
    QString m_code;
    AddressRule m_rule;
    std::vector<Combo> m_combos;
    InfoStep m_deviceInfoStep;
    std::function<QString(int)> m_typeText;
    QList<QLabel*> m_exceptionClears;
    std::vector<AddressRow> m_addresses;  // address, then mask and gateway where present
    QList<QLineEdit*> m_filtered;
};
