/*
 * Answers each prompt by recording the request, then taking the front of that prompt's queue, or
 * its default once the queue is empty. Message boxes and modal dialogs can be answered instead by
 * the test's hooks.
 */
#include "ScriptedAnswerer.h"

#include <QDialog>

namespace quend::test {

namespace {

// The front of queue, taken out, or fallback when it is empty.
template <typename T>
T Next(std::deque<T>& queue, const T& fallback)
{
    if (queue.empty()) {
        return fallback;
    }
    T next = queue.front();
    queue.pop_front();
    return next;
}

}  // namespace

QMessageBox::StandardButton ScriptedAnswerer::AnswerMessage(const PromptMessage& message)
{
    messages.push_back(message);
    if (onMessage) {
        // A copy, so that the hook may replace itself.
        const std::function<void()> hook = onMessage;
        hook();
    }
    // Queued buttons come before press, so press decides a box only once buttonAnswers is used up.
    if (!buttonAnswers.empty()) {
        return Next(buttonAnswers, defaultButton);
    }
    return press ? press(message) : defaultButton;
}

QString ScriptedAnswerer::AnswerFile(const PromptFileRequest& request)
{
    fileRequests.push_back(request);
    return Next(fileAnswers, fileDefault);
}

QColor ScriptedAnswerer::AnswerColor(const QColor& initial)
{
    colorInitials.push_back(initial);
    return Next(colorAnswers, colorDefault);
}

int ScriptedAnswerer::AnswerDialog(QDialog* dialog)
{
    ++dialogs;
    // dialog must not be null, since its object name is read before any answer.
    dialogNames.push_back(dialog->objectName());
    return answerDialog ? answerDialog(dialog) : QDialog::Rejected;
}

QMessageBox::StandardButton ScriptedAnswerer::FirstOffered(const PromptMessage& message)
{
    // Checked in this order, so a box offering Yes and No gives Yes, and one offering Ok and
    // Cancel gives Ok.
    for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::Ok, QMessageBox::No}) {
        if (message.buttons.testFlag(b)) {
            return b;
        }
    }
    return QMessageBox::NoButton;
}

}  // namespace quend::test
