/*
 * Loads ten grid values from the settings group into members, presets the combos and colour fields
 * from them, and hands them to the 3D view. Each combo writes its choice into a member at once,
 * but only the grid type reaches the view straight away. Apply checks the colour fields, writes
 * all ten values back to the settings, then sets the view and rebuilds its grid. ReadSettings runs
 * before setupUi, and the combo signals are connected only after presetting, so building the
 * dialog changes nothing. Cancel only hides; choices made before it stay in the members for the
 * next Apply.
 */
#include "windows/mainwindow/BackGridPropertyDialog.h"

#include <algorithm>
#include <vector>

#include <QColor>
#include <QComboBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QVariant>

#include "core/ViewerConfig.h"
#include "pointcloud/view/Kyt_pcl_visualizer.h"
#include "pointcloud/view/ground_grid.h"
#include "widgets/PromptSeam.h"
#include "ui_BackGridPropertyDialog.h"

namespace {

// Shared style of every combo, set by Fill after the items are added.
const char kComboStyle[] =
    "QComboBox{border: 1px solid gray; border-radius:1px; padding: 1px 2px 1px 2px; "
    "min-width: 4em; font-family:\"Microsoft YaHei\"}"
    "QComboBox::drop-down{subcontrol-origin: padding; subcontrol-position: top right; "
    "width: 20px; border-left-width: 0px}"
    "QComboBox::down-arrow{image: url(:/Kyt View Resource/combobox-down-arrow2.png)}";

// Each vector holds the value stored behind the combo item of the same index, so it must stay in
// step with the item texts the constructor adds. Grid type 0 is Circle, 1 Rectangle, 2 both.
const std::vector<int> kGridTypes = {0, 1, 2};
const std::vector<int> kRadii = {100, 200, 300, 400, 500};
// Rings per band for the steps "10m", "20m", "25m", "50m", "100m".
const std::vector<int> kDivisionsBelow200 = {10, 5, 4, 2, 1};
// The 200 to 500 m band is 300 m wide, so the same steps need three times the rings: 300 / 30 = 10
// m, 300 / 3 = 100 m.
const std::vector<int> kDivisions200To500 = {30, 15, 12, 6, 3};
// A range item stores its number, e.g. "±300m" stores 300. A size item stores its cell edge, e.g.
// "20m×20m" stores 20.
const std::vector<int> kRecRanges = {100, 200, 300, 400, 500};
const std::vector<int> kRecSizes = {10, 20, 50};

// Gives the position of the first equal entry, or -1 when none matches. Fill turns -1 into item 0.
int IndexOf(const std::vector<int>& values, int value)
{
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] == value) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The stored number, or fallback when the key is missing or its text is not a number.
int ReadGridNumber(const char* key, int fallback)
{
    ViewerConfig* config = ViewerConfig::GetInstance();
    QVariant value;
    if (config == nullptr || config->GetGrid(QLatin1String(key), value) != 1) {
        return fallback;
    }
    bool ok = false;
    // The text is trimmed so spaces around a hand-edited number still parse. Text such as "12abc"
    // fails toInt and gives the fallback.
    const int number = value.toString().trimmed().toInt(&ok, 10);
    return ok ? number : fallback;
}

// A hand-edited value the combos do not offer stays in force; only one that would break the
// grid falls back: outside low..high a ring or line step becomes 0 m (a ring count above 100 per
// 100 m, above 300 from 200 m on), the grid vanishes (no radius or range) or grows beyond
// kMaxGridExtentM, or a colour fails every Apply.
int ReadGridKey(const char* key, int low, int high, int fallback)
{
    const int number = ReadGridNumber(key, fallback);
    return number >= low && number <= high ? number : fallback;
}

// Text that is not a number counts as 0.
int LineEditValue(const QLineEdit* edit)
{
    return edit->text().toInt(nullptr, 10);
}

void Fill(QComboBox* combo, const QStringList& items, const std::vector<int>& values, int stored)
{
    combo->addItems(items);
    // A stored value that is not offered selects nothing: the combo shows its first item.
    combo->setCurrentIndex(std::max(0, IndexOf(values, stored)));
    combo->setStyleSheet(QLatin1String(kComboStyle));
}

// An index outside the list, such as the -1 a combo reports when it is emptied, leaves the member
// unchanged.
void StoreChoice(const std::vector<int>& values, int index, int& member)
{
    if (index >= 0 && index < static_cast<int>(values.size())) {
        member = values[static_cast<size_t>(index)];
    }
}

}  // namespace

BackGridPropertyDialog::BackGridPropertyDialog()
    : QDialog(nullptr), m_ui(new Ui::back_grid_property_dialog)
{
    // Runs before the combos exist so Fill can select the stored values from the members.
    ReadSettings();
    m_ui->setupUi(this);

    const QStringList steps = {QStringLiteral("10m"), QStringLiteral("20m"), QStringLiteral("25m"),
                               QStringLiteral("50m"), QStringLiteral("100m")};
    Fill(m_ui->comboBox_grid_type,
         {QStringLiteral("Circle"), QStringLiteral("Rectangle"),
          QStringLiteral("Circle and Rectangle")},
         kGridTypes, m_gridType);
    Fill(m_ui->comboBox_circle_max_radius,
         {QStringLiteral("100m"), QStringLiteral("200m"), QStringLiteral("300m"),
          QStringLiteral("400m"), QStringLiteral("500m")},
         kRadii, m_circleMaxRadius);
    Fill(m_ui->comboBox_circle_100_step, steps, kDivisionsBelow200, m_circleDivisions100);
    Fill(m_ui->comboBox_circle_100_200_step, steps, kDivisionsBelow200, m_circleDivisions100To200);
    Fill(m_ui->comboBox_circle_200_500_step, steps, kDivisions200To500, m_circleDivisions200To500);
    Fill(m_ui->comboBox_grid_range,
         {QString::fromUtf8("±100m"), QString::fromUtf8("±200m"), QString::fromUtf8("±300m"),
          QString::fromUtf8("±400m"), QString::fromUtf8("±500m")},
         kRecRanges, m_recRange);
    Fill(m_ui->comboBox_grid_size,
         {QString::fromUtf8("10m×10m"), QString::fromUtf8("20m×20m"), QString::fromUtf8("50m×50m")},
         kRecSizes, m_recSize);
    // Sets the group visibility for the stored type here, because the type slot is not connected
    // yet and would not do it.
    ShowGroupsOfType(m_gridType);

    // Connected after the presetting, so building the dialog applies nothing.
    connect(m_ui->comboBox_grid_type, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &BackGridPropertyDialog::comboBox_grid_type_currentIndexChanged);
    connect(m_ui->comboBox_circle_max_radius, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &BackGridPropertyDialog::comboBox_circle_max_radius_currentIndexChanged);
    connect(m_ui->comboBox_circle_100_step, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &BackGridPropertyDialog::comboBox_circle_100_step_currentIndexChanged);
    connect(m_ui->comboBox_circle_100_200_step, qOverload<int>(&QComboBox::currentIndexChanged),
            this, &BackGridPropertyDialog::comboBox_circle_100_200_step_currentIndexChanged);
    connect(m_ui->comboBox_circle_200_500_step, qOverload<int>(&QComboBox::currentIndexChanged),
            this, &BackGridPropertyDialog::comboBox_circle_200_500_step_currentIndexChanged);
    connect(m_ui->comboBox_grid_range, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &BackGridPropertyDialog::comboBox_grid_range_currentIndexChanged);
    connect(m_ui->comboBox_grid_size, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &BackGridPropertyDialog::comboBox_grid_size_currentIndexChanged);

    // Each field owns its own validator, which limits typing to 0..255. Apply still checks every
    // value before using it.
    for (QLineEdit* edit : {m_ui->lineEdit_coordinate_color_r, m_ui->lineEdit_coordinate_color_g,
                            m_ui->lineEdit_coordinate_color_b}) {
        edit->setValidator(new QIntValidator(0, 255, edit));
    }
    // The fields show the members read from settings, which ReadGridKey has already limited to
    // 0..255.
    m_ui->lineEdit_coordinate_color_r->setText(QString::number(m_red));
    m_ui->lineEdit_coordinate_color_g->setText(QString::number(m_green));
    m_ui->lineEdit_coordinate_color_b->setText(QString::number(m_blue));
}

BackGridPropertyDialog::~BackGridPropertyDialog() = default;

void BackGridPropertyDialog::ReadSettings()
{
    // Any grid type is kept: one the combo does not offer leaves the view's type as it is.
    m_gridType = ReadGridNumber("grid_type", 0);
    // Radius, range and cell may run from 1 m to kMaxGridExtentM. Ring counts may run 1..100 for
    // the two bands below 200 m and 1..300 for the 300 m band, and colours 0..255. Example: a
    // stored circle_max_radius of 0 or "abc" becomes 300.
    m_circleMaxRadius = ReadGridKey("circle_max_radius", 1, kMaxGridExtentM, 300);
    m_circleDivisions100 = ReadGridKey("circle_grid_division_cnt_100", 1, 100, 10);
    m_circleDivisions100To200 = ReadGridKey("circle_grid_division_cnt_100_200", 1, 100, 2);
    m_circleDivisions200To500 = ReadGridKey("circle_grid_division_cnt_200_500", 1, 300, 3);
    m_recRange = ReadGridKey("rec_range", 1, kMaxGridExtentM, 300);
    m_recSize = ReadGridKey("rec_size", 1, kMaxGridExtentM, 10);
    m_red = ReadGridKey("grid_r", 0, 255, 77);
    m_green = ReadGridKey("grid_g", 0, 255, 77);
    m_blue = ReadGridKey("grid_b", 0, 255, 77);
}

// Type 0 shows only the circle group, 1 only the rectangle group and 2 both. Any other stored type
// shows the circle group alone.
void BackGridPropertyDialog::ShowGroupsOfType(int type)
{
    m_ui->groupBox_circle_property->setVisible(type != 1);
    m_ui->groupBox_rec_property->setVisible(type == 1 || type == 2);
}

void BackGridPropertyDialog::AttachVisualizer(Kyt_pcl_visualizer* visualizer)
{
    m_visualizer = visualizer;
    // The view's type number is the combo index plus one, e.g. stored 2 (both) is sent as 3.
    if (m_visualizer != nullptr && m_gridType >= 0 && m_gridType <= 2) {
        m_visualizer->setGridType(m_gridType + 1);
    }
    // Applies through the OK handler, which also writes the members back to the settings. A stored
    // value that ReadSettings replaced with its default is therefore stored as that default from
    // then on.
    on_pushButton_ok_clicked();
}

void BackGridPropertyDialog::DetachVisualizer()
{
    // Later Applies skip the view but still emit MsgUpdateVtkWidget.
    m_visualizer = nullptr;
}

void BackGridPropertyDialog::on_pushButton_grid_color_clicked()
{
    // The picker opens on the colour the fields show now. This may differ from the members if the
    // operator typed without applying.
    const QColor initial(LineEditValue(m_ui->lineEdit_coordinate_color_r),
                         LineEditValue(m_ui->lineEdit_coordinate_color_g),
                         LineEditValue(m_ui->lineEdit_coordinate_color_b), 255);
    const QColor chosen = PromptSeam::GetColor(initial);
    // An invalid result leaves the members and fields untouched.
    if (!chosen.isValid()) {
        return;
    }
    // The new colour reaches only the members and fields here; the settings and the view get it on
    // the next Apply.
    m_red = chosen.red();
    m_green = chosen.green();
    m_blue = chosen.blue();
    m_ui->lineEdit_coordinate_color_r->setText(QString::number(m_red));
    m_ui->lineEdit_coordinate_color_g->setText(QString::number(m_green));
    m_ui->lineEdit_coordinate_color_b->setText(QString::number(m_blue));
}

void BackGridPropertyDialog::comboBox_grid_type_currentIndexChanged(int index)
{
    // Ignores -1 and any index beyond the three items.
    if (index < 0 || index > 2) {
        return;
    }
    ShowGroupsOfType(index);
    // Unlike the other combos, the type goes to the view at once; it reaches the settings only on
    // Apply.
    if (m_visualizer != nullptr) {
        m_visualizer->setGridType(index + 1);
    }
    m_gridType = index;
}

void BackGridPropertyDialog::on_pushButton_ok_clicked()
{
    // Values are read from the fields, not the members, so typed values count. Empty text reads as
    // 0 and passes the check.
    const int red = LineEditValue(m_ui->lineEdit_coordinate_color_r);
    const int green = LineEditValue(m_ui->lineEdit_coordinate_color_g);
    const int blue = LineEditValue(m_ui->lineEdit_coordinate_color_b);
    for (int value : {red, green, blue}) {
        // One bad channel stops the whole Apply, so the members, settings and view stay as they
        // were.
        if (value < 0 || value > 255) {
            PromptSeam::Message(nullptr, {QMessageBox::Warning, QStringLiteral("Error!"),
                                          QStringLiteral("Invalid RGB value!"), QMessageBox::Yes,
                                          QMessageBox::NoButton});
            return;
        }
    }
    m_red = red;
    m_green = green;
    m_blue = blue;

    // Settings are written before the view is touched, so they are stored even when no view is
    // attached.
    if (ViewerConfig* config = ViewerConfig::GetInstance()) {
        config->SetGrid(QStringLiteral("grid_type"), m_gridType);
        config->SetGrid(QStringLiteral("circle_max_radius"), m_circleMaxRadius);
        config->SetGrid(QStringLiteral("circle_grid_division_cnt_100"), m_circleDivisions100);
        config->SetGrid(QStringLiteral("circle_grid_division_cnt_100_200"),
                        m_circleDivisions100To200);
        config->SetGrid(QStringLiteral("circle_grid_division_cnt_200_500"),
                        m_circleDivisions200To500);
        config->SetGrid(QStringLiteral("rec_range"), m_recRange);
        config->SetGrid(QStringLiteral("rec_size"), m_recSize);
        config->SetGrid(QStringLiteral("grid_r"), m_red);
        config->SetGrid(QStringLiteral("grid_g"), m_green);
        config->SetGrid(QStringLiteral("grid_b"), m_blue);
    }
    if (m_visualizer != nullptr) {
        m_visualizer->setCircleMaxRadius(m_circleMaxRadius);
        m_visualizer->setCircleGridDivisions(m_circleDivisions100, m_circleDivisions100To200,
                                             m_circleDivisions200To500);
        // The view gets the values behind the range and size items, e.g. 300 for "±300m" and 10
        // for "10m×10m".
        m_visualizer->setSquareGridSize(m_recRange);
        m_visualizer->setSquareGridStep(m_recSize);
        // Channels go to the view as fractions of 255, e.g. 77 becomes about 0.302.
        m_visualizer->setGridColor(m_red / 255.0, m_green / 255.0, m_blue / 255.0);
        // Runs last, so the grid is rebuilt once with all the new values in place.
        m_visualizer->updateGrid();
    }
    // Emitted on every Apply that passes the colour check, whether or not a view is attached.
    emit MsgUpdateVtkWidget();
}

void BackGridPropertyDialog::on_pushButton_cancel_clicked()
{
    // Hides without undoing anything. Combo choices already stored in members, and a grid type
    // already sent to the view, stay in force.
    hide();
}

// This combo and the ones below only store their value; nothing is sent until Apply.
void BackGridPropertyDialog::comboBox_circle_max_radius_currentIndexChanged(int index)
{
    StoreChoice(kRadii, index, m_circleMaxRadius);
}

void BackGridPropertyDialog::comboBox_circle_100_step_currentIndexChanged(int index)
{
    StoreChoice(kDivisionsBelow200, index, m_circleDivisions100);
}

void BackGridPropertyDialog::comboBox_circle_100_200_step_currentIndexChanged(int index)
{
    StoreChoice(kDivisionsBelow200, index, m_circleDivisions100To200);
}

void BackGridPropertyDialog::comboBox_circle_200_500_step_currentIndexChanged(int index)
{
    StoreChoice(kDivisions200To500, index, m_circleDivisions200To500);
}

void BackGridPropertyDialog::comboBox_grid_range_currentIndexChanged(int index)
{
    StoreChoice(kRecRanges, index, m_recRange);
}

void BackGridPropertyDialog::comboBox_grid_size_currentIndexChanged(int index)
{
    StoreChoice(kRecSizes, index, m_recSize);
}
