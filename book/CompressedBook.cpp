#include "book/CompressedBook.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "book/BookWalk.h"
#include "book/MoveTree.h"
#include "chess/Move.h"
#include "core/Endian.h"
#include "core/FileFailure.h"
#include "core/TextFile.h"

int QcbMoveCode(int packedMove)
{
    const int fromFile = MoveFromFile(packedMove), fromRank = MoveFromRank(packedMove);
    const int toFile = MoveToFile(packedMove), toRank = MoveToRank(packedMove);
    const int destination = toFile + 8 * toRank;

    // Knight jumps store the step from the destination back to the origin.
    const int backFile = fromFile - toFile, backRank = fromRank - toRank;
    for (int i = 0; i < 8; ++i)
        if (DirectionFile[i] == backFile && DirectionRank[i] == backRank)
            return destination + 64 * i;

    // Everything else stores its direction of travel; the move must lie on that line.
    const int fileSteps = std::abs(backFile), rankSteps = std::abs(backRank);
    if (fileSteps + rankSteps == 0) return 0;
    if (fileSteps != 0 && rankSteps != 0 && fileSteps != rankSteps) return 0;
    const int stepFile = (toFile > fromFile) - (toFile < fromFile);
    const int stepRank = (toRank > fromRank) - (toRank < fromRank);
    for (int i = 8; i < 16; ++i)
        if (DirectionFile[i] == stepFile && DirectionRank[i] == stepRank)
            return destination + 64 * i;
    return 0;
}

namespace {
// The kept moves of the tree as records. Only the packed moves are needed for the codes, so
// no board is carried along.
class RecordWriter : public IBookWalker {
public:
    RecordWriter(const MoveTree& tree, std::vector<std::uint16_t>& out) : m_tree(tree), m_out(out)
    {
    }

    void Move(const WalkedMove& move) override
    {
        std::uint16_t flags = 0;
        if (move.hasReplies) flags |= QcbHasReplies;
        if (move.hasSibling) flags |= QcbHasSibling;
        const int level = m_tree.WeightLevel(move.max, move.weight);
        m_out.push_back(QcbMakeRecord(QcbMoveCode(m_tree.Node(move.node).move), level, flags));
    }
    void EndOfList() override {}

private:
    const MoveTree& m_tree;
    std::vector<std::uint16_t>& m_out;
};

void AppendLE32(std::vector<unsigned char>& bytes, std::int32_t value)
{
    unsigned char buffer[4];
    PutLE32(buffer, value);
    bytes.insert(bytes.end(), buffer, buffer + 4);
}

void AppendText(std::vector<unsigned char>& bytes, std::int32_t tag, const String& text)
{
    AppendLE32(bytes, tag);
    AppendLE32(bytes, text.Length() + 1);
    const char* p = text.c_str();
    bytes.insert(bytes.end(), p, p + text.Length() + 1);  // with the terminating zero
}
} // namespace

int MoveTree::WriteRecords(std::vector<std::uint16_t>& records, int depth) const
{
    records.clear();
    records.reserve(static_cast<std::size_t>(NodeCount()));  // every record is a distinct node
    // The root's list has the full depth, so depth D keeps the moves of half-moves 1..D + 1.
    RecordWriter writer(*this, records);
    WalkBook(*this, WalkedMoves::Kept, depth, writer);
    return static_cast<int>(records.size());
}

bool MoveTree::Export(const String& fileName, const String& author, const String& bookName,
                      const String& version, int depth, int* recordCount) const
{
    String error;
    return Export(fileName, author, bookName, version, depth, error, recordCount);
}

bool MoveTree::Export(const String& fileName, const String& author, const String& bookName,
                      const String& version, int depth, String& error, int* recordCount) const
{
    // Everything is computed before the file is touched.
    std::vector<std::uint16_t> records;
    const int count = WriteRecords(records, depth);

    std::vector<unsigned char> bytes;
    bytes.reserve(40 +
                  static_cast<std::size_t>(author.Length() + bookName.Length() + version.Length()) +
                  2 * records.size());
    AppendText(bytes, QcbAuthorTag, author);
    AppendText(bytes, QcbNameTag, bookName);
    AppendText(bytes, QcbVersionTag, version);
    AppendLE32(bytes, QcbEndTag);
    AppendLE32(bytes, count);
    for (std::uint16_t record : records) {
        unsigned char buffer[2];
        PutLE16(buffer, record);
        bytes.insert(bytes.end(), buffer, buffer + 2);
    }

    // Written beside the target and renamed over it, so a failed write keeps the old book.
    TextFile file;
    errno = 0;
    if (!file.OpenReplacing(fileName, 1)) {
        error = FileFailure("Cannot write the compressed book ", fileName);
        return false;
    }
    (void)file.Write(bytes.data(), 1, static_cast<int>(bytes.size()));  // Commit sees a short write
    errno = 0;
    if (!file.Commit()) {
        error = FileFailure("Cannot write the compressed book ", fileName);
        return false;
    }
    if (recordCount) *recordCount = count;
    return true;
}
