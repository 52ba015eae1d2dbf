// SourcePositions: where the YAML reader is in its source, turning the
// library's line and column marks into byte offsets and offsets into
// "LINE:COLUMN: what", also while the source's memory is handed back to the
// system as reading passes it (the lines released are counted first). The
// calls made for every node are defined here, inline.
#ifndef QUILLET_CONFIGSTORE_YAML_POSITIONS_H_
#define QUILLET_CONFIGSTORE_YAML_POSITIONS_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "configstore/value.h"

namespace quillet::configstore {

// Where the reader is in a source whose memory it may hand back to the
// system as reading passes it (Tree::ReleaseSource), for a large file whose
// texts are all copied into the tree. Released bytes read as zero, so the
// lines released are counted first: a fault after them is still placed by
// line and column. Without release this is plain arithmetic on the source.
class SourcePositions {
 public:
  // `step`: release in steps of about this many bytes, and never the last
  // `step` bytes before the reader's position; 0 releases nothing.
  // `source` is the tree's source when `tree` is given.
  SourcePositions(std::string_view source, Tree* tree, size_t step)
      : source_(source), tree_(tree), step_(tree == nullptr ? 0 : step), next_release_(step_) {}

  bool releasing() const { return step_ != 0; }

  // The reader is at `offset`, and the library needs no byte more than
  // `step` before it again: the lines before that go back to the system,
  // up to a line start, so that columns are still counted from one.
  void Pass(size_t offset) {
    if (!Due(offset)) return;
    releaseLinesBefore(offset);
  }

  // Whether Pass(offset) would release some of the source.
  bool Due(size_t offset) const {
    return step_ != 0 && offset >= next_release_ && offset <= source_.size();
  }

  // Nothing more is released; what was stays so.
  void Stop() { step_ = 0; }

  // The reading is over: none of the source is needed any more.
  void PassAll() {
    if (step_ != 0) tree_->ReleaseSource(source_.size());
  }

  // The byte offset of a library position (line and column counted from 1,
  // the column in characters; lines end at "\n", "\r\n" or "\r"). A
  // position in released lines, which the library does not report, stands at
  // the first byte kept.
  size_t OffsetOf(int line, int column) const;

  // "LINE:COLUMN: what" for byte `offset` of the source (one in released
  // lines stands at the first byte kept).
  std::string FaultAt(size_t offset, std::string_view what) const;

 private:
  // Pass(offset) when it is due.
  void releaseLinesBefore(size_t offset);

  std::string_view source_;
  Tree* tree_;  // the source's owner, when releasing
  size_t step_;
  size_t next_release_;       // counted_ + step_ <= next_release_ - step_
  size_t counted_ = 0;        // bytes released or about to be: whole lines
  size_t line_feeds_ = 0;     // "\n" in them
  size_t library_lines_ = 0;  // lines in them as the library counts
};

}  // namespace quillet::configstore

#endif  // QUILLET_CONFIGSTORE_YAML_POSITIONS_H_
