#pragma once

#include "RegistryLocation.h"
#include "ServerRegistry.h"
#include "dataset/Dataset.h"

#include <QString>
#include <QStringList>

#include <memory>

class QLockFile;

namespace bolaris {

class Prompter;
class RegistryWatch;

// The registry of validated cards ("Validadas.cds") and returned tickets
// ("Cartoes.cds"), with the rules of its two entries, the cascade and the
// reset. Every completed entry is committed to the files before it returns.
// With a server location the same rules run against a ServerRegistry, and the
// two datasets are its in-memory copy, kept current as other desks change it
// by a RegistryWatch, whose thread does all the waiting on the server.
class ValidationRegistry {
public:
    explicit ValidationRegistry(const QString &dir, const RegistryLocation &location = {});
    ~ValidationRegistry();

    const RegistryLocation &location() const { return m_location; }
    // The server behind the registry; null for the working folder's files.
    ServerRegistry *server() const { return m_server.get(); }
    // What follows the server for this registry (its signals tell of other
    // desks' changes and of a lost server); null for the working folder's files.
    RegistryWatch *watch() const { return m_watch.get(); }
    // Whether open() starts following the server's changes (the program's
    // panels); a one-off reader or entry (the tool) does without.
    void setFollowing(bool follow) { m_following = follow; }

    Dataset &TableVali() { return m_vali; }
    Dataset &TableValiC() { return m_valiC; }

    // Who holds the folder's registry lock when this registry could not take it.
    enum class Lock {
        Taken,             // ours now
        HeldByProgram,     // a live Bolaris (of any user) has the registry open
        HeldByTool,        // a live bolaris-cli is making an entry
        FolderNotWritable, // no lock can be made: the folder takes no files
    };
    // Takes the folder's registry lock, so that no other program changes the
    // files under an open registry. lockHolder() is the holder's process id.
    Lock lock();
    qint64 lockHolder() const { return m_lockHolder; }

    // How the registry can be used after open().
    enum class Access {
        Closed,
        Writable,
        ReadOnly,    // shown but not changed: another program holds it, or the folder is read-only
        Unavailable, // not opened: a file is busy, locked, unreadable or cannot be created
    };
    struct Opened {
        Access access = Access::Closed;
        bool movedAside = false; // something unsound was kept aside under a new name (see open())
        bool damaged = false;    // something could not be read: set aside, or the reason for Unavailable
        QString english;         // what happened, for the tool; empty when all went well
        QString portuguese;      // the same for the program's operator
        QString detail = {};     // the registry server's own words, for a detail line
    };

    // What open() does with what it finds unsound.
    enum class Damage {
        SetAside, // the program: keep the rest and carry on
        Refuse,   // the tool: change nothing, and the registry is unavailable
    };

    // Opens both datasets, creating empty ones for missing files. A record
    // that breaks the registry's rules (or repeats a key) is set aside: the
    // file is first copied under a ".danificado-" name, then only those
    // records leave it, and the others stay. A file that is not a registry
    // file at all is moved aside alone and starts empty; the other file stays.
    // A file that only cannot be used now (busy, locked, not readable) leaves
    // the registry unavailable and every file untouched. readOnly opens what
    // exists without ever writing; it, and Damage::Refuse, make anything
    // unsound leave the registry unavailable.
    Opened open(bool readOnly = false, Damage damage = Damage::SetAside);
    // What could not be read when the registry was opened (cards or returned
    // tickets set aside), for the operator, until acknowledged: a draw must
    // not start on it unnoticed. Empty when all was read.
    const QString &unread() const { return m_unread; }
    void acknowledgeUnread() { m_unread.clear(); }
    // Opens according to the lock: writable when taken, read-only when
    // another program holds it or the folder cannot be written; the result
    // says which and why.
    Opened openLocked(Lock lock);
    // Tries a registry that was unavailable or read-only again, lock first:
    // the cause may be gone. A writable registry is left as it is.
    Opened reopen();
    void close();
    bool isOpen() const { return m_vali.isOpen() && m_valiC.isOpen(); }
    Access access() const { return m_access; }
    // Why entries are refused when the registry is not writable (Portuguese).
    const QString &refusal() const { return m_refusal; }

    enum class Outcome {
        Ignored,       // nothing to do (empty box, no number): the box keeps its text
        SeriesInvalid, // "Série inválida. Corrija." was shown
        Refused,       // the entry was refused with a message or silently
        Stopped,       // a card above 2000 ended the walk: handled cards stay, labels keep
        Done,
    };
    struct CardEntry {
        Outcome outcome = Outcome::Ignored;
        int lastAdded = 0; // the last card added by a completed entry, 0 when none
        int handled = 0;   // cards walked before the entry ended (Stopped)
    };

    // Enter in the card box: a card or a range "first-last" of the series.
    CardEntry SaiEnter(const QString &seriesText, const QString &cardText, Prompter &prompter);
    // Enter in the returned-ticket box.
    Outcome SaiEnterC(const QString &seriesText, const QString &ticketText, Prompter &prompter);
    // "Inicializa a validação": true when the operator confirmed and all was removed.
    bool ButtonInivalClick(Prompter &prompter);

    // Whether a range whose cards are all validated asks before removing them,
    // as a single card does. A registry on a server always asks: another desk
    // may just have entered the same range.
    void setRangeRemovalAsks(bool ask) { m_rangeRemovalAsks = ask; }

    // The card box text split at its first hyphen into first and last card;
    // a part that is not an integer counts as 0.
    static std::pair<int, int> splitCardText(const QString &text);
    // Whether splitCardText() reads the whole text: one number, or two joined
    // by a hyphen (the second may be missing), with nothing else. A typing
    // slip after the number would otherwise enter its first card alone.
    static bool cardTextReadsWhole(const QString &text);
    // What the operator is told when a card above 2000 ended the entry.
    static QString stoppedText();

    static constexpr const char *kValiFile = "Validadas.cds";
    static constexpr const char *kValiCFile = "Cartoes.cds";

private:
    // The series letter of the entry, or 0 after showing the series message.
    char seriesLetter(const QString &seriesText, Prompter &prompter) const;
    // A range holding validated cards (all of it, or part): whether they are
    // removed (No keeps them and enters the others).
    static bool askRemoveFromRange(int validated, bool all, Prompter &prompter);
    void TableValiBeforeDelete(Dataset &vali);
    // False, with the message shown, when the registry takes no entries now.
    bool writable(Prompter &prompter);
    Opened unavailable(const DatasetError &error);
    // Closes both datasets and refuses every entry, with the operator's words.
    Opened refused(bool damaged, const QString &english, const QString &portuguese);
    Opened removeOrphans();
    // A name NAME.danificado-STAMP free for every file of names.
    QString asideSuffix(const QStringList &names) const;
    Opened openServer();
    CardEntry serverCardEntry(const QString &serie, int first, int last, Prompter &prompter);
    Outcome serverTicketEntry(const QString &serie, int ticket, Prompter &prompter);
    bool serverReset(Prompter &prompter);
    // The in-memory copy follows what the server holds.
    void mirrorCard(const QString &serie, int card, bool present);
    void mirrorTicket(const QString &serie, int ticket, bool present);
    // An entry of this desk went to the server and into the copy.
    void entered();
    // A reading of the watch; one begun before this desk's last entry is older than the copy.
    void applyServerContent(const ServerRegistry::Content &content, qint64 startedAt);

    QString m_dir;
    Dataset m_vali;
    Dataset m_valiC;
    std::unique_ptr<QLockFile> m_lock;
    qint64 m_lockHolder = 0;
    Access m_access = Access::Closed;
    QString m_refusal;
    RegistryLocation m_location;
    std::unique_ptr<ServerRegistry> m_server;
    std::unique_ptr<RegistryWatch> m_watch;
    qint64 m_lastEntryAt = 0; // on the watch's clock
    bool m_following = true;
    bool m_rangeRemovalAsks = false;
    QString m_unread;
    QString m_toldLoss; // the server's loss as last told on opening
};

} // namespace bolaris
