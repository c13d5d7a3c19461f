#pragma once

#include <deque>
#include <functional>
#include <vector>

#include <QColor>
#include <QString>

#include "widgets/PromptSeam.h"

namespace quend::test {

// Answers every prompt of the seam in place of the operator and records what was asked. Each
// kind of prompt is answered from its queue, first first, and once that is used up from its
// default; the hooks cover what a queue cannot (a button chosen by the box's text, work done
// inside a modal dialog). Install it with PromptSeam::SetAnswerer and reset the seam before it
// dies. GUI thread.
class ScriptedAnswerer : public PromptAnswerer {
public:
    QMessageBox::StandardButton AnswerMessage(const PromptMessage& message) override;
    QString AnswerFile(const PromptFileRequest& request) override;
    QColor AnswerColor(const QColor& initial) override;
    int AnswerDialog(QDialog* dialog) override;

    // The first of Yes, Ok and No that the box offers; NoButton when it offers none of them.
    static QMessageBox::StandardButton FirstOffered(const PromptMessage& message);

    // Message boxes, in the order asked.
    std::vector<PromptMessage> messages;
    std::deque<QMessageBox::StandardButton> buttonAnswers;
    // Answers a box once buttonAnswers is used up; without it the box gets defaultButton.
    std::function<QMessageBox::StandardButton(const PromptMessage&)> press;
    QMessageBox::StandardButton defaultButton = QMessageBox::Yes;
    // Runs inside each box after it is recorded, where the operator's box would run its nested
    // event loop.
    std::function<void()> onMessage;

    // File and folder choosers.
    std::vector<PromptFileRequest> fileRequests;
    std::deque<QString> fileAnswers;
    QString fileDefault;  // empty: the chooser is cancelled

    // Colour choosers: the colour each started from.
    std::vector<QColor> colorInitials;
    std::deque<QColor> colorAnswers;
    QColor colorDefault;  // invalid: the chooser is cancelled

    // The windows' own modal dialogs: how many ran, their object names, and what runs in place
    // of each modal loop (the dialog is rejected without it).
    int dialogs = 0;
    std::vector<QString> dialogNames;
    std::function<int(QDialog*)> answerDialog;
};

}  // namespace quend::test
