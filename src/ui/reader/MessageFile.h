// A message saved to a file exactly as it was received, as an RFC 5322 message (.eml): its
// lines, each as the server sent it (dot-unstuffed) and ended by CR LF. The file is written as
// one replacement through QSaveFile: it is whole, or it is not written at all.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Writes the lines, joined by LF in `joined` (`count` of them), each ended by CR LF. False,
// with the reason in `error`, when the file cannot be written.
bool saveMessageLines(const QString &path, QByteArrayView joined, qsizetype count, QString *error = nullptr);
// Writes `source`, lines already ended by CR LF, as it is.
bool saveMessageSource(const QString &path, const QByteArray &source, QString *error = nullptr);

// The name a save proposes for a message of this subject: the subject made safe as a file
// name ("message" when there is none), with ".eml".
QString messageFileName(const QString &subject);
