#include "FakeWindow.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace vellmo::test {

FakeWindow::FakeWindow()
{
    buttons[Button::Conn] = {false, "&Connect", true};
    buttons[Button::Read] = {false, "&Read", false};
    buttons[Button::Delete] = {false, "&Delete", false};
    buttons[Button::Apply] = {false, "&Apply", false};
    fields[Field::User];
    fields[Field::Pass];
    fields[Field::Server];
}

void FakeWindow::Select(std::initializer_list<int> indexes)
{
    selected.assign(rows.size(), false);
    for (int i : indexes)
        selected.at(static_cast<std::size_t>(i)) = true;
}

std::vector<std::string> FakeWindow::Captions() const
{
    std::vector<std::string> captions;
    for (const auto &row : rows)
        captions.push_back(row.caption);
    return captions;
}

void FakeWindow::SetStatusText(const std::string &text) { status = text; }
void FakeWindow::AppendLog(const std::string &line) { log.push_back(line); }
void FakeWindow::SetProgressMax(std::int32_t max) { progressMax = max; }
void FakeWindow::SetProgressPosition(std::int32_t position) { progressPosition = position; }
std::int32_t FakeWindow::ProgressMax() const { return progressMax; }
std::int32_t FakeWindow::ProgressPosition() const { return progressPosition; }
void FakeWindow::SetProgressVisible(bool visible) { progressVisible = visible; }
void FakeWindow::SetProgressHint(const std::string &hint) { progressHint = hint; }
void FakeWindow::SetBusyCursor(bool busy) { busyCursor = busy; }
void FakeWindow::SetTimerInterval(std::int32_t ms)
{
    timerInterval = ms;
    if (timerEnabled)
        ++timerStarts; // changing the interval of a running timer restarts its period
}
std::int32_t FakeWindow::TimerInterval() const { return timerInterval; }
void FakeWindow::SetTimerEnabled(bool enabled)
{
    // Enabling always (re)starts the period, as a toolkit timer does.
    if (enabled)
        ++timerStarts;
    timerEnabled = enabled;
}
bool FakeWindow::TimerEnabled() const { return timerEnabled; }
std::int32_t FakeWindow::RowCount() const { return static_cast<std::int32_t>(rows.size()); }
void FakeWindow::AddRow(const MessageRow &row)
{
    rows.push_back(row);
    selected.push_back(false);
}
void FakeWindow::ClearRows()
{
    rows.clear();
    selected.clear();
}
void FakeWindow::DeleteRow(std::int32_t index)
{
    rows.erase(rows.begin() + index);
    selected.erase(selected.begin() + index);
}
MessageRow FakeWindow::Row(std::int32_t index) const { return rows.at(static_cast<std::size_t>(index)); }
void FakeWindow::SetRowCaption(std::int32_t index, const std::string &caption)
{
    rows.at(static_cast<std::size_t>(index)).caption = caption;
}
void FakeWindow::SetRowSubItem(std::int32_t index, MessageRow::SubItem item, const std::string &text)
{
    rows.at(static_cast<std::size_t>(index)).subItems[item] = text;
}
std::int32_t FakeWindow::SelectedCount() const { return static_cast<std::int32_t>(SelectedRows().size()); }
std::vector<std::int32_t> FakeWindow::SelectedRows() const
{
    std::vector<std::int32_t> result;
    for (std::size_t i = 0; i < selected.size(); ++i) {
        if (selected[i])
            result.push_back(static_cast<std::int32_t>(i));
    }
    return result;
}
std::int32_t FakeWindow::FindCaption(const std::string &caption, std::int32_t start) const
{
    for (std::size_t i = static_cast<std::size_t>(start < 0 ? 0 : start); i < rows.size(); ++i) {
        if (rows[i].caption == caption)
            return static_cast<std::int32_t>(i);
    }
    return -1;
}
void FakeWindow::SetButtonEnabled(Button button, bool enabled) { buttons[button].enabled = enabled; }
bool FakeWindow::ButtonEnabled(Button button) const { return buttons.at(button).enabled; }
void FakeWindow::SetButtonCaption(Button button, const std::string &caption) { buttons[button].caption = caption; }
void FakeWindow::SetButtonDefault(Button button, bool isDefault) { buttons[button].isDefault = isDefault; }
bool FakeWindow::HeadersChecked() const { return headersChecked; }
std::string FakeWindow::FieldText(Field field) const { return fields.at(field); }
void FakeWindow::FocusField(Field field)
{
    focused = field;
    ++focusCount;
}
void FakeWindow::FlashLed(Led led)
{
    ++flashes[led];
    if (led == Led::Timeout)
        timeoutFlashColors.push_back(ledColors[Led::Timeout]);
}
void FakeWindow::SetLedOnColor(Led led, std::uint32_t rgb) { ledColors[led] = rgb; }
ReaderId FakeWindow::CreateReader()
{
    readers.emplace_back();
    return static_cast<ReaderId>(readers.size() - 1);
}
void FakeWindow::SetReaderCaption(ReaderId reader, const std::string &caption)
{
    readers.at(static_cast<std::size_t>(reader)).caption = caption;
}
void FakeWindow::ShowReader(ReaderId reader) { readers.at(static_cast<std::size_t>(reader)).shown = true; }
void FakeWindow::AppendReaderLine(ReaderId reader, const std::string &line)
{
    readers.at(static_cast<std::size_t>(reader)).lines.push_back(line);
}
std::string FakeWindow::DateTimeText(double value) const
{
    // A fixed, readable form: the local date-time value as yyyy-mm-dd hh:mm:ss.
    const double days = std::floor(value);
    const long long seconds = std::llround((value - days) * 86400.0);
    // Civil date from days since 1899-12-30 (days since 1970-01-01 is days - 25569).
    long long z = static_cast<long long>(days) - 25569 + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long y = yoe + era * 400;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2)
        ++y;
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", y % 10000, m % 100, d % 100,
                  seconds / 3600 % 100, seconds / 60 % 60, seconds % 60);
    return buffer;
}
bool FakeWindow::AskOkCancel(const std::string &text)
{
    questions.push_back(text);
    if (whileAsking)
        whileAsking();
    return answerOk;
}
void FakeWindow::EndOfEvent() { ++events; }

} // namespace vellmo::test
