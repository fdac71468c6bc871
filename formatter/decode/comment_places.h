// Where the comments of each input line stood, for the settings that keep
// comments where their authors put them (indentComments, keepCommentGap),
// and where its code and braces stood, for keepContinuation.
// The decoder's pieces carry their texts only; a comment piece is copied from
// its line byte for byte, so it is found again in the line as read, which the
// decoder keeps (LineAsRead). Of a line that became one piece only the column
// of that piece is kept, and nothing needs to be found.
#pragma once

#include <cstddef>
#include <cstdint>

#include "containers/queue_list.h"
#include "formatter/decode/line_as_read.h"
#include "formatter/model/line_items.h"
#include "settings/config.h"

class CommentPlaces {
  public:
    // Columns are counted with a tab going to the next multiple of the tab
    // width in use: indentSpacing with useTabs (when above 0), else 8, so a
    // file this program wrote reads back at the columns it was written at.
    explicit CommentPlaces(const Config& config);
    ~CommentPlaces();
    CommentPlaces(const CommentPlaces&) = delete;
    CommentPlaces& operator=(const CommentPlaces&) = delete;

    // True when a setting of the run needs the places (Pass::CommentPlaces is
    // in its ListPasses); otherwise lineAsRead and mark are never to be
    // called.
    bool wanted() const { return isWanted; }

    // What the decoder is to keep of every line (DecodeLine's pAsRead) for
    // mark.
    LineAsRead* lineAsRead() { return &asRead; }

    // Fills in column and gap of the comment pieces the decoder queued for
    // the line kept, and for the piece that goes on with a block comment of
    // an earlier line, continuesComment and commentOffset; a comment line that
    // starts at the column the comment beside the code of the line before
    // started at, as read, goes on from that comment the same way (offset 0),
    // so that it stays under it; with
    // keepContinuation also the columns of its code and brace pieces
    // (MarkInputColumns). A block comment that a directive leaves open goes
    // on from the column of its "/*" in the directive. beganInComment and
    // endsInComment are inBlockComment before and after the line.
    void mark(QueueList* pInputQueue, Boolean beganInComment, Boolean endsInComment);

  private:
    void markOnePiece(QueueList* pInputQueue, Boolean beganInComment, Boolean endsInComment);
    void markComments(QueueList* pInputQueue, Boolean beganInComment, Boolean endsInComment);
    void markLeadingComment(InputStruct* pPiece, std::int32_t leadColumn, Boolean beganInComment,
                            bool alone, std::int32_t besideBefore);
    std::int32_t columnAt(std::size_t index) const;
    std::int32_t openerColumn(const QueueList* pInputQueue) const;

    bool isWanted;
    bool commentsWanted;
    bool codeWanted;
    std::int16_t tabWidth;
    LineAsRead asRead;
    // The column, as read, of the block comment that the line before left
    // open, on that line; -1 when none is open.
    std::int32_t openColumn = -1;
    // The column, as read, of the comment that stood beside code at the end
    // of the line before, or of a comment line that went on from one; -1
    // after any other line.
    std::int32_t besideColumn = -1;
};
