/*
 * Routes each prompt of the windows either to the Qt dialogs or, with an answerer installed, to
 * that answerer. The answerer gets a description of the prompt instead of the parent widget, and
 * its answer is returned unchanged.
 */
#include "widgets/PromptSeam.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>

namespace {

PromptAnswerer* s_answerer = nullptr;

}  // namespace

QMessageBox::StandardButton PromptSeam::Message(QWidget* parent, const PromptMessage& message)
{
    // The answerer receives the message as given, default button included, and no box is built.
    if (s_answerer != nullptr) {
        return s_answerer->AnswerMessage(message);
    }
    QMessageBox box(message.icon, message.title, message.text, message.buttons, parent);
    box.setDefaultButton(message.defaultButton);
    // With standard buttons exec returns the StandardButton that was pressed, which is why the
    // cast holds.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString PromptSeam::GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter)
{
    if (s_answerer != nullptr) {
        return s_answerer->AnswerFile({PromptFileKind::Open, caption, dir, filter});
    }
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString PromptSeam::GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter)
{
    if (s_answerer != nullptr) {
        return s_answerer->AnswerFile({PromptFileKind::Save, caption, dir, filter});
    }
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString PromptSeam::GetExistingDirectory(QWidget* parent, const QString& caption,
                                         const QString& dir)
{
    if (s_answerer != nullptr) {
        // A folder request carries an empty filter, since the directory dialog takes none.
        return s_answerer->AnswerFile({PromptFileKind::Folder, caption, dir, QString()});
    }
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

QColor PromptSeam::GetColor(const QColor& initial)
{
    if (s_answerer != nullptr) {
        return s_answerer->AnswerColor(initial);
    }
    // The dialog has no parent and no title; a cancelled dialog gives an invalid QColor.
    return QColorDialog::getColor(initial, nullptr, QString());
}

int PromptSeam::ExecDialog(QDialog* dialog)
{
    // An installed answerer decides the result without the dialog ever being shown.
    if (s_answerer != nullptr) {
        return s_answerer->AnswerDialog(dialog);
    }
    return dialog->exec();
}

void PromptSeam::SetAnswerer(PromptAnswerer* answerer)
{
    // Only the pointer is kept; null brings back the real dialogs.
    s_answerer = answerer;
}
