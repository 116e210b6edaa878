// A whole message as a stranger could send it, made readable: parsed, its text picked and
// decoded, HTML turned into text. Nothing may fail, and a reading cancelled before it starts
// gives no text.
#include "FuzzInput.h"

#include "mime/HtmlText.h"
#include "mime/ReadableMessage.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vellmo::fuzz::FuzzInput input(data, size);
    const QByteArray source = QByteArray::fromStdString(input.rest());

    const vellmo::ReadableMessage message = vellmo::ReadableMessage::fromSource(source);
    if (message.textSource == vellmo::ReadableMessage::TextSource::None && !message.text.isEmpty())
        std::abort();

    // The same bytes as HTML on their own, whatever the message's parts say.
    const QString html = QString::fromUtf8(source);
    (void)vellmo::htmlToText(html);

    const std::atomic<bool> cancel{true};
    if (!vellmo::htmlToText(html, &cancel).isEmpty())
        std::abort();
    return 0;
}
