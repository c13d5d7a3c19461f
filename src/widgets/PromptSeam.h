#pragma once

#include <cstdint>

#include <QColor>
#include <QMessageBox>
#include <QString>

class QDialog;
class QWidget;

// A message box as the window asks it.
struct PromptMessage {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

enum class PromptFileKind : int32_t { Open, Save, Folder };

// A file dialog as the window asks it.
struct PromptFileRequest {
    PromptFileKind kind = PromptFileKind::Open;
    QString caption;
    QString dir;
    QString filter;
};

// Answers prompts in place of the operator; tests install one.
class PromptAnswerer {
public:
    virtual ~PromptAnswerer() = default;
    // The button the operator pressed.
    virtual QMessageBox::StandardButton AnswerMessage(const PromptMessage& message) = 0;
    // The chosen path; empty for a cancelled dialog.
    virtual QString AnswerFile(const PromptFileRequest& request) = 0;
    // The dialog's result code as exec() would return it; the answerer may change the dialog's
    // widgets first, as the operator would.
    virtual int AnswerDialog(QDialog* dialog) = 0;
    // The confirmed colour; an invalid colour for a cancelled chooser, which is what answerers
    // that never expect one give.
    virtual QColor AnswerColor(const QColor& initial)
    {
        Q_UNUSED(initial);
        return QColor();
    }
};

// The one way the windows ask the operator something modally: message boxes, file dialogs and
// their own modal dialogs. Without an answerer each is shown and runs its modal loop; with one,
// nothing is shown and the answerer's reply is returned. GUI thread only.
class PromptSeam {
public:
    // A modal message box; the button pressed.
    static QMessageBox::StandardButton Message(QWidget* parent, const PromptMessage& message);
    // Empty when cancelled.
    static QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter);
    static QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter);
    static QString GetExistingDirectory(QWidget* parent, const QString& caption,
                                        const QString& dir);
    // The standard colour chooser, empty title; an invalid colour when cancelled.
    static QColor GetColor(const QColor& initial);
    // Runs dialog modally; its result code.
    static int ExecDialog(QDialog* dialog);

    // Null shows the real prompts again. The caller keeps the answerer and resets the seam
    // before the answerer is destroyed.
    static void SetAnswerer(PromptAnswerer* answerer);
};
