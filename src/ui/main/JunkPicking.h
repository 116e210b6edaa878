// "Select Junk" and "Junk Rules..." of the main window: the rules file and the record of first
// listings beside the settings file, the fields the session keeps for the rules, the headers
// fetched first where the rules need them, and the selection of what the rules pick, each row
// telling which rule picked it. Nothing is deleted here: the user still presses Delete.
#pragma once

#include "rules/FirstSeen.h"
#include "rules/Rule.h"

#include <QObject>
#include <QString>

#include <string>

class MessageListModel;
class QTreeView;
class QWidget;

namespace vellmo {
class Pop3Session;
}

class JunkPicking : public QObject {
    Q_OBJECT

public:
    JunkPicking(QTreeView *view, MessageListModel &model, vellmo::Pop3Session &session, std::string settingsPath,
                QWidget *window);

    // Selects what the rules pick (after fetching the headers they need).
    void selectJunk();
    // Opens the rules dialog; OK writes the rules file.
    void editRules();
    const vellmo::JunkRules &rules() const { return junkRules; }

signals:
    // A word for the status line: what Select Junk did, or why it could not.
    void said(const QString &text);
    // Select Junk has selected what the rules picked (possibly nothing).
    void selected(int picked);

private:
    void loadFiles();
    // The session keeps the fields the rules need from the next headers on.
    void keepFields();
    // Selects what the rules pick now.
    void pickNow();
    // The listing's unique ids go into the record of first listings.
    void noteListing();
    std::string account() const;

    QTreeView *view;
    MessageListModel &model;
    vellmo::Pop3Session &session;
    std::string settingsPath;
    QWidget *window;
    vellmo::JunkRules junkRules;
    vellmo::FirstSeen firstSeen;
    std::vector<std::string> keptFields; ///< given to the session
    bool fieldsChanged = false;          ///< the kept fields grew since headers were fetched
    bool waitingForHeaders = false;      ///< Select Junk waits for the headers it asked for
    bool unnoted = false;                ///< unique ids arrived that the record has not seen
    bool seenLoaded = false;             ///< the record was read from its file
};
