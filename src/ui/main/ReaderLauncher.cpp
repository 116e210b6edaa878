#include "ui/main/ReaderLauncher.h"

#include "jobs/RetrieveJob.h"
#include "ui/reader/ReaderWindow.h"

ReaderLauncher::ReaderLauncher(QWidget *mainWindow) : QObject(mainWindow), window(mainWindow)
{
}

ReaderWindow *ReaderLauncher::latest() const
{
    return latestReader.data();
}

void ReaderLauncher::restore(bool wrap, bool source)
{
    choices = starting = {wrap, source};
}

void ReaderLauncher::open(vellmo::RetrieveJob *job)
{
    auto *reader = new ReaderWindow(job->number(), window);
    latestReader = reader;
    // Wrapping as the user last chose it in a reader; the choice is kept in the settings.
    reader->setWrapping(choices.wrap);
    connect(reader, &ReaderWindow::wrappingChanged, this, &ReaderLauncher::setWrapLines);
    // The tab the user last chose, likewise.
    reader->setShowingSource(choices.source);
    connect(reader, &ReaderWindow::showingSourceChanged, this, &ReaderLauncher::setShowSource);

    // The window follows its retrieval: shown when the server accepts, its lines as they
    // arrive, complete at the end; a refusal closes it unseen.
    connect(job, &vellmo::RetrieveJob::accepted, reader, [this, reader] {
        reader->setReceiving(true);
        reader->placeBeside(window);
        reader->show();
        reader->raise();
        reader->activateWindow();
    });
    connect(job, &vellmo::RetrieveJob::lines, reader, &ReaderWindow::appendLines);
    connect(job, &vellmo::RetrieveJob::ended, reader, [reader] {
        reader->setReceiving(false);
        if (!reader->isVisible())
            reader->close(); // no reply came: the window was never shown and goes unseen
    });
    connect(job, &vellmo::RetrieveJob::refused, reader, &QWidget::close);
}
