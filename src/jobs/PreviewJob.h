// A preview of one message: "top" with a number of body lines, which gives the header and the
// first lines of the body. The lines arrive dot-unstuffed and are joined with CR LF into one
// text, of which at most kMaxText bytes are kept: a server that sends more is read to the end
// of its reply all the same, so that the replies that follow stay paired with their commands.
// A preview writes nothing to the status line, the log or the progress bar, and changes
// nothing in the list.
#pragma once

#include "jobs/Job.h"

#include <QByteArray>

#include <cstdint>

namespace vellmo {

class PreviewJob : public Job {
    Q_OBJECT

public:
    static constexpr qsizetype kMaxText = 256 * 1024;

    // lines: the body lines asked for after the header (0 or more).
    PreviewJob(Pop3Connection &connection, StatusReport &report, std::uint32_t number, int lines);

    Phase phase() const override { return Phase::Previewing; }
    void start() override;
    std::uint32_t number() const { return message; }

signals:
    // The whole reply has come: the header and the first lines, joined with CR LF.
    void ready(std::uint32_t number, const QByteArray &text);
    // The server refused: its status line, on one line.
    void refused(std::uint32_t number, const QByteArray &reason);

private:
    void replied(const Reply &reply) override;
    void dataLine(const QByteArray &line) override;
    void dataEnd() override;

    std::uint32_t message;
    int bodyLines;
    QByteArray text;
    bool anyLine = false;
};

} // namespace vellmo
