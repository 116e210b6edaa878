// Everything the session needs of the main window, and nothing more. The desktop window
// implements it over its widgets; tests implement it over plain data.
//
// Texts are bytes as they came from the server or the fields; the window decides how to show
// them. All calls happen on the window's thread.
#pragma once

#include "session/Session.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vellmo {

enum class Button { Conn, Read, Delete, Apply };
enum class Field { User, Pass, Server };
enum class Led { Read, Write, Timeout };

class SessionWindow {
public:
    virtual ~SessionWindow() = default;

    // Status text and log.
    virtual void SetStatusText(const std::string &text) = 0;
    virtual void AppendLog(const std::string &line) = 0;

    // Progress bar (minimum 0). Position and maximum are kept by the window.
    virtual void SetProgressMax(std::int32_t max) = 0;
    virtual void SetProgressPosition(std::int32_t position) = 0;
    virtual std::int32_t ProgressMax() const = 0;
    virtual std::int32_t ProgressPosition() const = 0;
    virtual void SetProgressVisible(bool visible) = 0;
    virtual void SetProgressHint(const std::string &hint) = 0;

    // Busy cursor.
    virtual void SetBusyCursor(bool busy) = 0;

    // Watchdog timer; each tick must call MailSession::TimerTOTimer.
    virtual void SetTimerInterval(std::int32_t ms) = 0;
    virtual std::int32_t TimerInterval() const = 0;
    virtual void SetTimerEnabled(bool enabled) = 0;
    virtual bool TimerEnabled() const = 0;

    // Message list. Indexes count from 0; -1 means "no such row".
    virtual std::int32_t RowCount() const = 0;
    virtual void AddRow(const MessageRow &row) = 0;
    virtual void ClearRows() = 0;
    virtual void DeleteRow(std::int32_t index) = 0;
    virtual MessageRow Row(std::int32_t index) const = 0;
    virtual void SetRowCaption(std::int32_t index, const std::string &caption) = 0;
    virtual void SetRowSubItem(std::int32_t index, MessageRow::SubItem item, const std::string &text) = 0;
    virtual std::int32_t SelectedCount() const = 0;
    virtual std::vector<std::int32_t> SelectedRows() const = 0; ///< ascending
    virtual std::int32_t FindCaption(const std::string &caption, std::int32_t start) const = 0;

    // Buttons.
    virtual void SetButtonEnabled(Button button, bool enabled) = 0;
    virtual bool ButtonEnabled(Button button) const = 0;
    virtual void SetButtonCaption(Button button, const std::string &caption) = 0;
    virtual void SetButtonDefault(Button button, bool isDefault) = 0;

    // Options and fields.
    virtual bool HeadersChecked() const = 0;
    virtual std::string FieldText(Field field) const = 0;
    virtual void FocusField(Field field) = 0;

    // Activity LEDs.
    virtual void FlashLed(Led led) = 0;
    virtual void SetLedOnColor(Led led, std::uint32_t rgb) = 0;

    // Reader windows, owned by the main window.
    virtual ReaderId CreateReader() = 0;
    virtual void SetReaderCaption(ReaderId reader, const std::string &caption) = 0;
    virtual void ShowReader(ReaderId reader) = 0;
    virtual void AppendReaderLine(ReaderId reader, const std::string &line) = 0;

    // Date-time value (days from 30 December 1899, local time) as the desktop shows it.
    virtual std::string DateTimeText(double value) const = 0;

    // Modal question with OK and Cancel; true when OK was chosen.
    virtual bool AskOkCancel(const std::string &text) = 0;

    // Called once at the end of every network event, so the window can repaint in batches.
    virtual void EndOfEvent() {}
};

} // namespace vellmo
