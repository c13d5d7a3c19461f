/*
 * Runs the firmware upgrade window through a private Internal object that owns the generated form
 * and the slots. RefreshDeviceList turns the manager's devices into sensor or hub rows for the
 * chosen mode and records which device's handler will upgrade each row. Each image kind has a path
 * field and browse button at its kPathRows index; a picked file is checked, then handed to the
 * module for that device type. Start checks that every ticked row has an image, starts the module
 * and each ticked row's polling, and locks mode and Start until every started row reports its end.
 */
#include "firmware/ui/UpdateFirmwareWindow.h"

#include <algorithm>
#include <array>
#include <memory>

#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVariant>
#include <QVector>

#include "core/ViewerConfig.h"
#include "core/ViewerCore.h"
#include "devices/DeviceBase.h"
#include "devices/DeviceHub.h"
#include "devices/DeviceManager.h"
#include "devices/device_types.h"
#include "devices/hub_sub_lidar_info.h"
#include "firmware/FirmwareBinFile.h"
#include "firmware/FirmwarePackageFile.h"
#include "firmware/UpdateFirmwareModule.h"
#include "firmware/ui/UpdateFirmwareListItem.h"
#include "widgets/DesktopOpener.h"
#include "widgets/PromptSeam.h"
#include "widgets/UiResources.h"
#include "ui_update_firmware_window.h"

namespace {

// The setting ([Property] group of the settings file) that holds the address of the maker's
// firmware download page; none ships, and "Download" opens nothing while it is empty.
const QString kKeyDownloadPage = QStringLiteral("firmware_download_url");

// The right padding holds the 20-pixel drop-down beside the text instead of over its end.
const char kModeStyle[] =
    "QComboBox{border: 1px solid gray; border-radius:1px; padding: 1px 22px 1px 2px; min-width: "
    "4em; font-family:Microsoft YaHei}QComboBox::drop-down{subcontrol-origin:padding; "
    "subcontrol-position: top right; width: 20px; border-left-width: 0px; "
    "border-top-right-radius: 1px; border-bottom-right-radius: 1px; font-family:Microsoft "
    "YaHei}QComboBox::down-arrow{image:url(:/Kyt View Resource/combobox-down-arrow2.png)}";

// One image kind of the window, in its order on screen. V1 images are judged by their name
// rule (model word, first version number) and header; SDK packages (no model word here) by
// their own checks for the device type.
struct PathRowSpec {
    const char* title;
    const char* modelWord;
    const char* firstVersion;
    int deviceType;
    const char* missingName;  // the model named when a ticked device lacks this image
};

// Indexes here match m_pathFields, the browse buttons and the labels set up in the constructor.
// CheckFirmwareSelected takes the first entry whose type matches a row, so Brenno and GORVA
// devices each find their own field, though both are titled and reported as Brenno.
constexpr std::array<PathRowSpec, 6> kPathRows{{
    {"ARKEL Firmware File", "ARKEL", "03", DeviceType::kArkel, "Arkel"},
    {"ELMET Firmware File", "ELMET", "06", DeviceType::kElmet, "Elmet"},
    {"FASTA Firmware File", "FASTA", "07", DeviceType::kFasta, "Fasta"},
    {"Brenno Firmware File", nullptr, nullptr, DeviceType::kBrenno, "Brenno"},
    {"Brenno Firmware File", nullptr, nullptr, DeviceType::kGorva, "Brenno"},
    {"HUB Firmware File", "HUB", "08", DeviceType::kHub, "Hub"},
}};

// List item data: the code of the device whose upgrade handler runs the row's upgrade, the row's
// own or that of the hub it was last listed behind.
constexpr int kUpgradedByRole = Qt::UserRole;

// Shows a one-button box with no parent through the prompt seam.
void ShowBox(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    PromptMessage message;
    message.icon = icon;
    message.title = title;
    message.text = text;
    message.buttons = QMessageBox::Yes;
    PromptSeam::Message(nullptr, message);
}

}  // namespace

// Holds the window's state and slots as a separate QObject without parent; the window deletes it,
// which also ends every connection made with it as context.
class UpdateFirmwareWindow::Internal : public QObject {
    Q_OBJECT

public:
    Internal(UpdateFirmwareWindow* window, int rowPollMs);
    ~Internal() override;

    int CheckFirmwareFile(const QString& path, const QString& modelWord,
                          const QString& firstVersion) const;
    int CheckFirmwareSelected();
    void PickFirmwareFile(int pathRow);
    QVector<UpdateFirmwareListItem*> Rows() const;

public slots:
    void RefreshDeviceList();
    void StartUpgrade();
    void SelectAll();
    void OnRowFinished();
    void OpenDownloadPage();

public:
    UpdateFirmwareWindow* m_window = nullptr;
    std::unique_ptr<Ui::update_firmware_window> m_ui;
    // QPointer turns null if the manager or module is destroyed, so the null checks before each
    // use also cover that case.
    QPointer<DeviceManager> m_devices;
    QPointer<UpdateFirmwareModule> m_module;
    // Rows started and not yet ended; Start and the mode box stay disabled while this is above
    // zero.
    int m_runningRows = 0;
    int m_rowPollMs = 500;
    // Filled by the window's constructor; index i is the path field of kPathRows[i].
    std::array<QLineEdit*, kPathRows.size()> m_pathFields{};
};

UpdateFirmwareWindow::Internal::Internal(UpdateFirmwareWindow* window, int rowPollMs)
    : QObject(nullptr),
      m_window(window),
      m_ui(std::make_unique<Ui::update_firmware_window>()),
      m_rowPollMs(rowPollMs)
{
    // Taken once here; without a core both stay null, so every device list comes out empty and no
    // upgrade is handed on.
    if (ViewerCore* core = ViewerCore::GetInstance()) {
        m_devices = core->GetDeviceManager();
        m_module = core->GetUpdateFirmwareModule();
    }
}

UpdateFirmwareWindow::Internal::~Internal() = default;

// Row widgets in list order, skipping any item without one.
QVector<UpdateFirmwareListItem*> UpdateFirmwareWindow::Internal::Rows() const
{
    QVector<UpdateFirmwareListItem*> rows;
    QListWidget* list = m_ui->listWidget;
    for (int i = 0; i < list->count(); ++i) {
        if (auto* row = qobject_cast<UpdateFirmwareListItem*>(list->itemWidget(list->item(i)))) {
            rows.append(row);
        }
    }
    return rows;
}

void UpdateFirmwareWindow::Internal::RefreshDeviceList()
{
    // Sorts every known code into hubs and sensors, then reconciles the list with the mode's set.
    // Hub and Ivrel devices count as hubs upgraded by themselves; each sensor a hub reports is a
    // sensor upgraded by that hub; any other device except kUnknownV1 is a sensor upgraded by
    // itself. For example, hub H with sensors A and B plus a lone sensor C give hubs {H} and
    // sensors {A, B, C}, with A and B mapped to H.
    QStringList hubs;
    QStringList sensors;
    QHash<QString, QString> upgradedBy;
    if (m_devices != nullptr) {
        QStringList codes;
        m_devices->GetDeviceCodes(codes);
        for (const QString& code : codes) {
            DeviceBase* device = m_devices->GetDevice(code);
            if (device == nullptr) {
                continue;
            }
            const int type = device->GetType();
            if (type == DeviceType::kHub || type == DeviceType::kIvrel) {
                hubs.append(code);
                upgradedBy.insert(code, code);
                if (DeviceHub* hub = m_devices->GetHub(code)) {
                    QMap<QString, HubSubLidarInfo> infos;
                    hub->GetSubLidarInfos(infos);
                    for (auto it = infos.constBegin(); it != infos.constEnd(); ++it) {
                        sensors.append(it.key());
                        upgradedBy.insert(it.key(), code);
                    }
                }
            } else if (type != DeviceType::kUnknownV1) {
                sensors.append(code);
                upgradedBy.insert(code, code);
            }
        }
    }
    // Index 0 is "Upgrade LiDAR", added first in the constructor; any other index lists hubs.
    const QStringList& wanted = m_ui->comboBox_update_mode->currentIndex() == 0 ? sensors : hubs;

    const QStringList handlers = m_module != nullptr ? m_module->GetHandlerCodes() : QStringList();
    QListWidget* list = m_ui->listWidget;
    QStringList kept;
    int removedRunning = 0;
    // Walks backwards so taking item i does not shift the items still to visit.
    for (int i = list->count() - 1; i >= 0; --i) {
        QListWidgetItem* item = list->item(i);
        QPointer<UpdateFirmwareListItem> row =
            qobject_cast<UpdateFirmwareListItem*>(list->itemWidget(item));
        if (row != nullptr && wanted.contains(row->GetCode())) {
            kept.append(row->GetCode());
            // A kept row's handler is refreshed, so a sensor that moved to another hub is upgraded
            // by that hub's handler next time.
            item->setData(kUpgradedByRole, upgradedBy.value(row->GetCode()));
            continue;
        }
        // A hub's sensors drop out of its list while it reboots them, in the middle of their
        // upgrade. The handler that runs it still reports its outcome: the row stays, polls
        // and shows it, and goes at the first refresh after its run ended.
        if (row != nullptr && row->IsPolling() &&
            handlers.contains(item->data(kUpgradedByRole).toString())) {
            kept.append(row->GetCode());
            continue;
        }
        // The device whose handler ran the upgrade was disconnected: the row would never report
        // its end, so it counts as ended and the window does not stay locked.
        if (row != nullptr && row->IsPolling()) {
            ++removedRunning;
        }
        // The row is held by a QPointer so that, if taking the item has already destroyed its
        // widget, the delete below does nothing.
        delete list->takeItem(i);
        delete row.data();
    }
    // Adds rows for wanted codes not yet shown; each reports its end to OnRowFinished.
    for (const QString& code : wanted) {
        if (kept.contains(code)) {
            continue;
        }
        kept.append(code);
        auto* item = new QListWidgetItem(list);
        item->setSizeHint(QSize(180, 55));
        item->setData(kUpgradedByRole, upgradedBy.value(code));
        auto* row = new UpdateFirmwareListItem(code, m_rowPollMs);
        list->setItemWidget(item, row);
        connect(row, &UpdateFirmwareListItem::MsgUpdateFinished, this, &Internal::OnRowFinished);
    }
    // The list sorts by item text, so each item briefly carries its code, is sorted, and has its
    // text cleared so only the row widget shows.
    for (int i = 0; i < list->count(); ++i) {
        if (auto* row = qobject_cast<UpdateFirmwareListItem*>(list->itemWidget(list->item(i)))) {
            list->item(i)->setText(row->GetCode());
        }
    }
    list->sortItems(Qt::AscendingOrder);
    for (int i = 0; i < list->count(); ++i) {
        list->item(i)->setText(QString());
    }
    // Done after the list is rebuilt; each removed running row counts as ended, which can unlock
    // Start.
    for (int i = 0; i < removedRunning; ++i) {
        OnRowFinished();
    }
}

int UpdateFirmwareWindow::Internal::CheckFirmwareFile(const QString& path, const QString& modelWord,
                                                      const QString& firstVersion) const
{
    const QString name = QFileInfo(path).fileName();
    if (!name.contains(QLatin1String(".bin"))) {
        return -1;
    }
    const QStringList parts = name.split(QLatin1Char('_'), Qt::KeepEmptyParts);
    if (parts.size() != 4 || parts[0] != QLatin1String("QUEND")) {
        return -1;
    }
    QString headerVersion;
    {
        // Only the header is read; the block ends the image object's life before the name checks
        // go on.
        const FirmwareBinFile image(path, FirmwareBinFile::kModeHeader);
        if (!image.IsValid()) {
            return -1;
        }
        headerVersion = image.GetVersion();
    }
    // The version is the last part up to its first .bin; when that part has no .bin, indexOf gives
    // -1 and left keeps the whole part.
    const QString version = parts[3].left(parts[3].indexOf(QLatin1String(".bin")));
    if (version != headerVersion) {
        return -1;
    }
    const QStringList numbers = version.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (numbers.size() != 3) {
        return -1;
    }
    if (parts[1] != modelWord || numbers[0] != firstVersion) {
        return -1;
    }
    if (parts[2] != QLatin1String("FW")) {
        return -1;
    }
    return 1;
}

// A cancelled chooser changes nothing; a rejected file shows an error and keeps the field's
// earlier path and the module's earlier image.
void UpdateFirmwareWindow::Internal::PickFirmwareFile(int pathRow)
{
    const PathRowSpec& spec = kPathRows[pathRow];
    const QString path =
        PromptSeam::GetOpenFileName(m_window, QLatin1String(spec.title), QString(), QString());
    if (path.isEmpty()) {
        return;
    }
    bool valid = false;
    if (spec.modelWord != nullptr) {
        valid = CheckFirmwareFile(path, QLatin1String(spec.modelWord),
                                  QLatin1String(spec.firstVersion)) == 1;
    } else {
        valid = FirmwarePackageFile::Create(path, spec.deviceType)->IsValid();
    }
    if (!valid) {
        ShowBox(QMessageBox::Critical, QStringLiteral("Error!"),
                QStringLiteral("Invalid firmware!"));
        return;
    }
    // The field is set before the module call, so it shows the path even when no module exists.
    m_pathFields[pathRow]->setText(path);
    if (m_module != nullptr) {
        m_module->SetFirmware(spec.deviceType, path);
    }
}

// Stops with -1 after one error box at the first ticked row whose type has no image kind
// (including -1 for a code that was not found) or whose kind's field is empty. Otherwise it
// returns 1, also when nothing is ticked, which StartUpgrade reports itself.
int UpdateFirmwareWindow::Internal::CheckFirmwareSelected()
{
    for (UpdateFirmwareListItem* row : Rows()) {
        if (!row->IsChecked()) {
            continue;
        }
        int pathRow = -1;
        for (size_t i = 0; i < kPathRows.size(); ++i) {
            if (kPathRows[i].deviceType == row->GetDeviceType()) {
                pathRow = static_cast<int>(i);
                break;
            }
        }
        if (pathRow < 0) {
            ShowBox(QMessageBox::Critical, QStringLiteral("Error!"),
                    QStringLiteral("Abnormal devices have been detected!"));
            return -1;
        }
        if (m_pathFields[pathRow]->text().isEmpty()) {
            ShowBox(QMessageBox::Critical, QStringLiteral("Error!"),
                    QStringLiteral("A %1(%2) has been detected, but no corresponding firmware is "
                                   "selected!")
                        .arg(QLatin1String(kPathRows[pathRow].missingName), row->GetCode()));
            return -1;
        }
    }
    return 1;
}

// Images are checked first, so a failed check starts neither polling nor the module.
void UpdateFirmwareWindow::Internal::StartUpgrade()
{
    if (CheckFirmwareSelected() != 1) {
        return;
    }
    QStringList codes;
    for (UpdateFirmwareListItem* row : Rows()) {
        if (row->IsChecked()) {
            codes.append(row->GetCode());
            // Rows start polling here, before the module's Start below; their first tick comes
            // only after this slot returns.
            row->StartPolling();
        }
    }
    if (codes.isEmpty()) {
        ShowBox(QMessageBox::Warning, QStringLiteral("Warning!"),
                QStringLiteral("No chosen device to upgrade!"));
        return;
    }
    if (m_module != nullptr) {
        m_module->Start(codes);
    }
    // One count per started row, matched by one OnRowFinished per MsgUpdateFinished or per running
    // row a refresh removes.
    m_runningRows = codes.size();
    m_ui->pushButton_start_update->setEnabled(false);
    m_ui->comboBox_update_mode->setEnabled(false);
}

void UpdateFirmwareWindow::Internal::OnRowFinished()
{
    // Ignores calls once the count is zero, so extra finishes cannot make it negative.
    if (m_runningRows <= 0) {
        return;
    }
    if (--m_runningRows == 0) {
        m_ui->comboBox_update_mode->setEnabled(true);
        m_ui->pushButton_start_update->setEnabled(true);
    }
}

// Disabled ticks keep their state, since SetChecked skips them.
void UpdateFirmwareWindow::Internal::SelectAll()
{
    const bool checked = m_ui->checkBox_select_all->isChecked();
    for (UpdateFirmwareListItem* row : Rows()) {
        row->SetChecked(checked);
    }
}

// Opens nothing without a config, when the setting cannot be read, or when it is blank after
// trimming.
void UpdateFirmwareWindow::Internal::OpenDownloadPage()
{
    ViewerConfig* config = ViewerConfig::GetInstance();
    QVariant address;
    if (config == nullptr || config->GetProperty(kKeyDownloadPage, address) != 1) {
        return;
    }
    const QString text = address.toString().trimmed();
    if (!text.isEmpty()) {
        DesktopOpener::OpenUrl(QUrl(text));
    }
}

// The list starts empty and fills on the first device signal, mode change or call to
// RefreshDeviceList.
UpdateFirmwareWindow::UpdateFirmwareWindow(int rowPollMs)
    : QMainWindow(nullptr), m_internal(new Internal(this, rowPollMs))
{
    LoadUiResources();
    if (m_internal->m_devices != nullptr) {
        connect(m_internal->m_devices.data(), &DeviceManager::MsgDeviceChanged, m_internal,
                &Internal::RefreshDeviceList);
        // Sensors that join or leave a hub after it was connected change the sensor list too.
        connect(m_internal->m_devices.data(), &DeviceManager::MsgLidarChanged, m_internal,
                &Internal::RefreshDeviceList);
    }
    Ui::update_firmware_window* ui = m_internal->m_ui.get();
    ui->setupUi(this);
    ui->comboBox_update_mode->addItem(QStringLiteral("Upgrade LiDAR"));
    ui->comboBox_update_mode->addItem(QStringLiteral("Upgrade Hub"));
    ui->comboBox_update_mode->setStyleSheet(QLatin1String(kModeStyle));
    // One width for the six row labels (the widest text's), so the path fields line up.
    const std::array<QLabel*, kPathRows.size()> labels{
        ui->label, ui->label_vt, ui->label_bf, ui->label_vt_2, ui->label_dovra, ui->label_5};
    int labelWidth = 0;
    for (const QLabel* label : labels) {
        labelWidth = std::max(labelWidth, label->sizeHint().width());
    }
    for (QLabel* label : labels) {
        label->setMinimumWidth(std::max(label->minimumWidth(), labelWidth));
    }

    // Both arrays must follow kPathRows' order: index i of each is the field and button of image
    // kind i.
    m_internal->m_pathFields = {ui->lineEdit_vf_firmware_path, ui->lineEdit_vt_firmware_path,
                                ui->lineEdit_bf_firmware_path, ui->lineEdit_brenno_fw_path,
                                ui->lineEdit_dovra_fw_path,    ui->lineEdit_hub_firmware_path};
    const std::array<QPushButton*, kPathRows.size()> pickers{
        ui->pushButton_brown_vf_firmware_path, ui->pushButton_brown_vt_firmware_path,
        ui->pushButton_brown_bf_firmware_path, ui->pushButton_brown_brenno_fw_path,
        ui->pushButton_brown_dovra_fw_path,    ui->pushButton_brown_hub_firmware_path};
    for (size_t i = 0; i < pickers.size(); ++i) {
        const int pathRow = static_cast<int>(i);
        // Each button carries its index; m_internal as context ends the connection when it is
        // deleted.
        connect(pickers[i], &QPushButton::clicked, m_internal,
                [this, pathRow] { m_internal->PickFirmwareFile(pathRow); });
    }
    // Switching between sensor and hub mode rebuilds the rows; the box is disabled during an
    // upgrade.
    connect(ui->comboBox_update_mode, QOverload<int>::of(&QComboBox::currentIndexChanged),
            m_internal, &Internal::RefreshDeviceList);
    connect(ui->checkBox_select_all, &QCheckBox::clicked, m_internal, &Internal::SelectAll);
    connect(ui->pushButton_download_firmware, &QPushButton::clicked, m_internal,
            &Internal::OpenDownloadPage);
    connect(ui->pushButton_start_update, &QPushButton::clicked, m_internal,
            &Internal::StartUpgrade);
}

// Deletes Internal, which owns the form object; the widgets themselves are children of this
// window.
UpdateFirmwareWindow::~UpdateFirmwareWindow()
{
    delete m_internal;
}

void UpdateFirmwareWindow::RefreshDeviceList()
{
    m_internal->RefreshDeviceList();
}

void UpdateFirmwareWindow::RefreshFirmwareVersions()
{
    for (UpdateFirmwareListItem* row : m_internal->Rows()) {
        row->RefreshDeviceInfo();
    }
}

#include "UpdateFirmwareWindow.moc"
