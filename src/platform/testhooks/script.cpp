// Scripted answers for modal windows under test.
#include "modalhooks.h"
#include "pmwin.h"

#include <deque>

namespace pmscript {
namespace {

// Keeps the answers a test queues and the records of what the program tried to show in one object,
// reached through S(). The Answer functions push at the back of a queue and the Take functions pop
// from the front, so answers of one kind are used in the order given. Enable publishes the Take
// functions through modalScript, which is how the modals reach them. Nothing here locks, so calls
// from different threads must not overlap.
struct Script {
    bool enabled = false;
    std::deque<ULONG> messageBoxAnswers;
    std::vector<ShownMessageBox> messageBoxes;
    std::deque<std::optional<std::string>> fileDialogAnswers;
    std::vector<ShownFileDialog> fileDialogs;
    std::deque<std::function<void(HWND)>> dialogAnswers;
    std::deque<std::optional<FontChoice>> fontDialogAnswers;
    std::vector<ShownFontDialog> fontDialogs;
    std::vector<std::string> unexpected;
    int alarms = 0;
};

Script& S()
{
    static Script script;
    return script;
}

} // namespace

void Enable()
{
    // Static because modalScript keeps pointing at it after the return; the entries are positional
    // and must follow the member order of ModalScriptHooks.
    static const ModalScriptHooks hooks{&NoteAlarm, &TakeMessageBoxAnswer, &TakeFileDialogAnswer, &TakeDialogAnswer,
                                        &TakeFontDialogAnswer};
    S().enabled = true;
    modalScript = &hooks;
}
bool Enabled() { return S().enabled; }

void NoteAlarm() { ++S().alarms; }
int Alarms() { return S().alarms; }

void AnswerMessageBox(ULONG mbid) { S().messageBoxAnswers.push_back(mbid); }
const std::vector<ShownMessageBox>& MessageBoxes() { return S().messageBoxes; }
// Drops only the records: queued answers and the unexpected list stay.
void ClearMessageBoxes() { S().messageBoxes.clear(); }

void AnswerFileDialog(std::optional<std::string> path) { S().fileDialogAnswers.push_back(std::move(path)); }
const std::vector<ShownFileDialog>& FileDialogs() { return S().fileDialogs; }

void AnswerDialog(std::function<void(HWND)> action) { S().dialogAnswers.push_back(std::move(action)); }

void AnswerFontDialog(std::optional<FontChoice> choice) { S().fontDialogAnswers.push_back(std::move(choice)); }
const std::vector<ShownFontDialog>& FontDialogs() { return S().fontDialogs; }

std::optional<ULONG> TakeMessageBoxAnswer(const ShownMessageBox& shown)
{
    ShownMessageBox record = shown;
    std::optional<ULONG> answer;
    if (S().messageBoxAnswers.empty()) {
        S().unexpected.push_back("message box \"" + shown.text + "\" titled \"" + shown.title + "\"");
    } else {
        answer = S().messageBoxAnswers.front();
        S().messageBoxAnswers.pop_front();
    }
    // With no answer queued the record says MBID_CANCEL, while the caller gets nullopt.
    record.answer = answer.value_or(MBID_CANCEL);
    S().messageBoxes.push_back(record);
    return answer;
}

std::optional<std::optional<std::string>> TakeFileDialogAnswer(const ShownFileDialog& shown)
{
    ShownFileDialog record = shown;
    // The outer optional tells whether an answer was queued, the inner one whether it is a path:
    // after AnswerFileDialog(std::nullopt) the result holds a value, and that value is empty.
    std::optional<std::optional<std::string>> answer;
    if (S().fileDialogAnswers.empty()) {
        S().unexpected.push_back("file dialog suggesting \"" + shown.suggested + "\"");
    } else {
        answer = S().fileDialogAnswers.front();
        S().fileDialogAnswers.pop_front();
        record.answer = *answer;
    }
    S().fileDialogs.push_back(record);
    return answer;
}

std::optional<std::function<void(HWND)>> TakeDialogAnswer()
{
    if (S().dialogAnswers.empty()) {
        S().unexpected.push_back("dialog");
        return std::nullopt;
    }
    // Taken off the queue before the caller can run it, so an action that opens another dialog
    // gets the next answer, not itself.
    auto action = std::move(S().dialogAnswers.front());
    S().dialogAnswers.pop_front();
    return action;
}

std::optional<std::optional<FontChoice>> TakeFontDialogAnswer(const ShownFontDialog& shown)
{
    ShownFontDialog record = shown;
    std::optional<std::optional<FontChoice>> answer;
    if (S().fontDialogAnswers.empty()) {
        S().unexpected.push_back("font dialog titled \"" + shown.title + "\"");
    } else {
        answer = S().fontDialogAnswers.front();
        S().fontDialogAnswers.pop_front();
        // Reached only with a queued answer; otherwise the record keeps the answer that came in
        // with shown.
        record.answer = *answer;
    }
    S().fontDialogs.push_back(record);
    return answer;
}

const std::vector<std::string>& Unexpected() { return S().unexpected; }

} // namespace pmscript
