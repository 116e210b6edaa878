// A main window made of plain data, for playing conversations without a display.
#pragma once

#include "session/SessionWindow.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vellmo::test {

struct FakeReader {
    std::string caption;
    bool shown = false;
    std::vector<std::string> lines;
};

class FakeWindow : public SessionWindow {
public:
    FakeWindow();

    // What the window shows.
    std::string status;
    std::vector<std::string> log;
    std::int32_t progressMax = 100;
    std::int32_t progressPosition = 0;
    bool progressVisible = false;
    std::string progressHint;
    bool busyCursor = false;
    std::int32_t timerInterval = 500;
    bool timerEnabled = false;
    int timerStarts = 0;           ///< times the timer went from stopped to running
    std::vector<MessageRow> rows;
    std::vector<bool> selected;     ///< parallel to rows
    struct ButtonState {
        bool enabled = false;
        std::string caption;
        bool isDefault = false;
    };
    std::map<Button, ButtonState> buttons;
    bool headersChecked = false;
    std::map<Field, std::string> fields;
    Field focused = Field::User;
    int focusCount = 0;
    std::map<Led, int> flashes;
    std::map<Led, std::uint32_t> ledColors;
    std::vector<std::uint32_t> timeoutFlashColors; ///< the on colour at each timeout flash
    std::vector<FakeReader> readers;
    bool answerOk = true;           ///< the answer AskOkCancel gives
    std::vector<std::string> questions;
    std::function<void()> whileAsking; ///< runs while the question is open (a nested loop)
    int events = 0;                 ///< EndOfEvent calls

    // Helpers for tests.
    void Select(std::initializer_list<int> indexes);
    std::vector<std::string> Captions() const;

    void SetStatusText(const std::string &text) override;
    void AppendLog(const std::string &line) override;
    void SetProgressMax(std::int32_t max) override;
    void SetProgressPosition(std::int32_t position) override;
    std::int32_t ProgressMax() const override;
    std::int32_t ProgressPosition() const override;
    void SetProgressVisible(bool visible) override;
    void SetProgressHint(const std::string &hint) override;
    void SetBusyCursor(bool busy) override;
    void SetTimerInterval(std::int32_t ms) override;
    std::int32_t TimerInterval() const override;
    void SetTimerEnabled(bool enabled) override;
    bool TimerEnabled() const override;
    std::int32_t RowCount() const override;
    void AddRow(const MessageRow &row) override;
    void ClearRows() override;
    void DeleteRow(std::int32_t index) override;
    MessageRow Row(std::int32_t index) const override;
    void SetRowCaption(std::int32_t index, const std::string &caption) override;
    void SetRowSubItem(std::int32_t index, MessageRow::SubItem item, const std::string &text) override;
    std::int32_t SelectedCount() const override;
    std::vector<std::int32_t> SelectedRows() const override;
    std::int32_t FindCaption(const std::string &caption, std::int32_t start) const override;
    void SetButtonEnabled(Button button, bool enabled) override;
    bool ButtonEnabled(Button button) const override;
    void SetButtonCaption(Button button, const std::string &caption) override;
    void SetButtonDefault(Button button, bool isDefault) override;
    bool HeadersChecked() const override;
    std::string FieldText(Field field) const override;
    void FocusField(Field field) override;
    void FlashLed(Led led) override;
    void SetLedOnColor(Led led, std::uint32_t rgb) override;
    ReaderId CreateReader() override;
    void SetReaderCaption(ReaderId reader, const std::string &caption) override;
    void ShowReader(ReaderId reader) override;
    void AppendReaderLine(ReaderId reader, const std::string &line) override;
    std::string DateTimeText(double value) const override;
    bool AskOkCancel(const std::string &text) override;
    void EndOfEvent() override;
};

} // namespace vellmo::test
