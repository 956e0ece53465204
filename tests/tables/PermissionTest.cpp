// Files the engine writes get the permissions the process's umask gives; a
// file that replaces another keeps that file's permissions.

#include "tests/tables/EngineFixture.h"
#include "tests/tables/TableData.h"

#include "files/Io.h"
#include "tables/DbfFile.h"

#include <QDir>

#include <sys/stat.h>

using namespace tables;

namespace {

// Selects the engine call that makes the target file. Pack is the one whose target is the source
// table itself, and Staged the one that ends in a rename.
enum class Op { Create, Copy, CopyOne, Index, Pack, Staged };

struct PermCase {
    const char* label;
    Op op;
    mode_t umask;
    int existing; // mode of the file replaced; -1: there is none
    // With no old file this is 0666 less the umask bits, so 027 gives 0640. With an old file it
    // equals existing, whatever the umask is.
    mode_t expected;
};

const PermCase kCases[] = {
    {"CreateUmask022", Op::Create, 022, -1, 0644},
    {"CreateUmask077", Op::Create, 077, -1, 0600},
    {"CopyUmask077", Op::Copy, 077, -1, 0600},
    {"CopyUmask002", Op::Copy, 002, -1, 0664},
    {"CopyOneRecordUmask027", Op::CopyOne, 027, -1, 0640},
    {"IndexUmask077", Op::Index, 077, -1, 0600},
    {"IndexUmask007", Op::Index, 007, -1, 0660},
    {"CreateOver0640Umask000", Op::Create, 000, 0640, 0640},
    {"CopyOver0604Umask077", Op::Copy, 077, 0604, 0604},
    {"CopyOneOver0600Umask022", Op::CopyOne, 022, 0600, 0600},
    {"IndexOver0600Umask022", Op::Index, 022, 0600, 0600},
    {"IndexOver0666Umask077", Op::Index, 077, 0666, 0666},
    {"Pack0640Umask000", Op::Pack, 000, 0640, 0640},
    {"Pack0666Umask077", Op::Pack, 077, 0666, 0666},
    {"StagedCopyTakesOld0604", Op::Staged, 022, 0604, 0604},
    {"StagedCopyWithoutOldKeepsUmask077", Op::Staged, 077, -1, 0600},
};

void PrintTo(const PermCase& c, std::ostream* os) { *os << c.label; }

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky. A
// failed stat gives 0, a mode that no case expects, so a target that was not made fails the
// comparison.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// The umask belongs to the whole process. The destructor puts the old one back even when an ASSERT
// leaves the test early, so that later tests don't inherit it; a copy would restore it twice.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : m_old(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_old); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t m_old;
};

class FilePermissions : public TablesParamTest<PermCase> {};

TEST_P(FilePermissions, FollowUmaskOrKeepReplacedFile)
{
    const PermCase c = GetParam();
    const QString source = dir.file(QStringLiteral("FILIALE.DBF"));
    dir.write(QStringLiteral("FILIALE.DBF"), testdata::filiale(300, 3, testdata::Cp::Cp850).bytes());
    QString target;
    switch (c.op) {
    case Op::Create: target = dir.file(QStringLiteral("NEU.DBF")); break;
    case Op::Copy: target = dir.file(QStringLiteral("ZIEL.DBF")); break;
    case Op::CopyOne: target = dir.file(QStringLiteral("ARTP.DBF")); break;
    case Op::Index: target = dir.file(QStringLiteral("FI2.NTX")); break;
    case Op::Pack: target = source; break;
    case Op::Staged: target = dir.file(QStringLiteral("KUNDEN.DBF")); break;
    }
    // The umask applies to newly created files but not to chmod, so the old file gets exactly the
    // mode of the case. For Pack the old file is the source written above, and writing other
    // content there would destroy the table to be packed.
    if (c.existing >= 0) {
        if (target != source)
            dir.write(QFileInfo(target).fileName(), testdata::kunden(5, 1, testdata::Cp::Cp850).bytes());
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), mode_t(c.existing)), 0);
    }

    // Set only now, so that the source and the old file are made under the runner's own umask and
    // the mask affects just the operation below.
    const UmaskScope mask(c.umask);
    switch (c.op) {
    case Op::Create: DBCreate(target, {{"A", 'C', 4, 0}}); break;
    case Op::Copy:
    case Op::CopyOne: {
        DBServer t(source);
        if (c.op == Op::Copy)
            t.CopyDB(target);
        else
            t.CopyDB(target, 1);
        break;
    }
    case Op::Index:
        DBUseArea(source);
        DBCreateIndex(target, QStringLiteral("NAME"));
        DBCloseArea();
        break;
    case Op::Pack:
        SetExclusive(true);
        DBUseArea(source);
        DBPack();
        DBCloseArea();
        break;
    case Op::Staged: {
        // built in a folder of its own, then put in the old file's place
        QDir().mkpath(dir.file(QStringLiteral("neu")));
        const QString staged = dir.file(QStringLiteral("neu/KUNDEN.DBF"));
        DBServer t(source);
        t.CopyDB(staged);
        // This has to come before the rename, while the old file still stands at target. The
        // rename then carries the staged file's mode along; with no old file that mode is what the
        // umask left, 0600 for 077.
        files::takePermissions(staged, target);
        ASSERT_EQ(::rename(QFile::encodeName(staged).constData(), QFile::encodeName(target).constData()), 0);
        break;
    }
    }
    EXPECT_EQ(modeOf(target), c.expected) << std::oct << "got 0" << modeOf(target) << ", expected 0" << c.expected;
    // and the file is complete
    DBServer check(c.op == Op::Index ? source : target);
    // An index can't be opened as a table, so the source is opened and the new index attached to
    // it.
    if (c.op == Op::Index)
        check.SetIndex(target);
    EXPECT_GT(check.fields().size(), 0);
}

INSTANTIATE_TEST_SUITE_P(Umasks, FilePermissions, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
