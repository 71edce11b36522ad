// SPDX-License-Identifier: MIT
/// @file
/// Strings: the growable string and the classes built on it.
#ifndef VORAD_KSSTRING_H
#define VORAD_KSSTRING_H

#include <cstddef>
#include <cstdint>

#include "vorad/ksobject.h"

/// A growable string of 8-bit characters with a 16-bit length and capacity.
///
/// Invariants: without a block, data is null and capacity and length are 0; with a
/// block, capacity is a multiple of the growth step (16) and greater than length, so
/// there is always room for a NUL at position length. The longest text is 65519
/// bytes. A string owns its block alone and the block never shrinks.
///
/// Only grow() allocates. When it cannot, it shows the out-of-memory message box
/// ("Out of Memory", caption "Brelix") and the operation leaves the string as it was.
///
/// Operations that read "the text" go through the virtual str(), so in a derived
/// class they see that class's text (a token, a loaded resource). Comparison,
/// copying and assignment from another string read that text up to its NUL,
/// whatever len() gives; a derived class may override str() alone. Every public
/// operation that changes the stored text or the block ends by calling the virtual
/// textChanged(), so a derived class that points into the block can re-anchor.
class VORAD_API KsString : public KsObject {
  public:
    /// A string holding a copy of `text`; null or "" gives an empty string with no
    /// block.
    KsString(const char* text = nullptr);
    /// A string holding a copy of other.str() up to its first NUL, with other's
    /// growth step.
    KsString(const KsString& other);
    ~KsString() override;

    /// Replaces the text with a copy of other.str(); the two never share a block.
    KsString& operator=(const KsString& other);
    /// Replaces the text; null or "" releases the block. `text` may lie inside this
    /// string's own block. On allocation failure the previous text stays.
    KsString& operator=(const char* text);

    /// 1 when str() equals `text` ignoring the case of ASCII letters (bytes 0x80 to
    /// 0xFF must match exactly), else 0. Null compares as "".
    std::int16_t operator==(const char* text) const;

    /// The character at `index` of str(), where index == length is the terminating
    /// NUL. Out of the text (or on an empty string) the reference is to a scratch
    /// character that belongs to no string.
    char& operator[](std::uint16_t index) const;

    /// @{
    /// Append a value in decimal, with '-' for negative values.
    KsString& operator<<(short value);
    KsString& operator<<(unsigned short value);
    KsString& operator<<(int value);
    KsString& operator<<(unsigned int value);
    KsString& operator<<(long value);
    KsString& operator<<(unsigned long value);
    KsString& operator<<(long long value);
    KsString& operator<<(unsigned long long value);
    /// @}

    /// Appends one character; a NUL can be appended and counts in the length.
    KsString& append(char c);
    /// Appends a text (null counts as ""). `text` may lie inside this string.
    KsString& append(const char* text);

    /// Position of the first `c` among positions start to length - 1, or -1. The
    /// search is bounded by the length, so a NUL `c` finds an embedded NUL. Positions
    /// are 32-bit so that every position of a text of up to 65519 bytes is positive.
    std::int32_t findChar(char c, std::uint16_t start) const;
    /// Position of the last `c` in the NUL-terminated text that begins at `start`
    /// (the last occurrence at or after start), or -1. A NUL `c` finds that text's
    /// terminator. Example: on "abcb", findCharRev('b', 0) is 3.
    std::int32_t findCharRev(char c, std::uint16_t start) const;

    /// Makes room for `newLength` bytes and sets the length to it. Writes no byte and
    /// no terminator; never shrinks the block. Returns 1, or 0 on allocation failure
    /// or when newLength is 65520 or more (message box shown, string unchanged).
    std::int16_t grow(std::uint16_t newLength);
    /// Inserts `c` before position `pos` (pos < length). Returns 1, or 0 when pos is
    /// at or past the end or the string cannot grow.
    std::int16_t insertChar(char c, std::uint16_t pos);
    /// 1 when the stored text (up to its first NUL) holds only decimal digits and
    /// points; the empty text is a number.
    std::int16_t isNumber() const;
    /// Writes a NUL through operator[](pos) and sets the length to the length of the
    /// NUL-terminated text str() then gives. nullTerminate(0) empties the string but
    /// keeps its block.
    KsString& nullTerminate(std::uint16_t pos);
    /// Releases the block; the string becomes empty.
    void reset();

    /// The text; never null (a shared empty text when the length is 0).
    virtual const char* str() const;
    /// The length of the text.
    virtual std::uint16_t len() const;

  protected:
    /// The stored text itself, as this class's str() returns it, whatever a derived
    /// class's str() returns.
    const char* storedText() const { return length == 0 ? emptyText() : data; }
    /// The stored length, as this class's len() returns it.
    std::uint16_t storedLength() const { return length; }
    /// The stored block, for derived classes that work inside it; null when there
    /// is none.
    char* block() const { return data; }
    /// The size of the stored block; 0 when there is none.
    std::uint16_t blockSize() const { return capacity; }
    /// Number of bytes that may be read from `text`, a text this string handed out:
    /// up to the end of the block when it points into the block, otherwise up to and
    /// including its NUL (a derived class's own text, whatever len() gives).
    std::size_t readableFrom(const char* text) const;
    /// The shared empty text that str() returns for an empty string.
    static const char* emptyText();
    /// Places `count` bytes from `src` at `offset` of the block and a NUL after them;
    /// the length becomes offset + count and the bytes before offset stay. `src` may
    /// lie inside this string's block. False when the string cannot grow (message
    /// box shown, string unchanged).
    bool placeBytes(std::size_t offset, const char* src, std::size_t count);
    /// Called after a public operation changed the stored text, its length or the
    /// block: assignment, append, operator<<, grow, insertChar, nullTerminate, reset
    /// (not when they changed nothing, e.g. on allocation failure). Never called from
    /// a constructor, the destructor or placeBytes(). The default does nothing.
    virtual void textChanged();

  private:
    /// grow() without the 16-bit argument: `preserve` bytes at the start of the old
    /// block survive a move to a new block (at least length + 1 when there is text).
    bool growTo(std::size_t newLength, std::size_t preserve);
    /// placeBytes() when the block has no room for the bytes and their NUL.
    bool placeBytesGrowing(std::size_t offset, const char* src, std::size_t count);
    /// append(char) when the block has no room for the character and its NUL.
    KsString& appendGrowing(char c);
    /// Length of the NUL-terminated text at `text`, never reading past what
    /// readableFrom() allows.
    std::size_t boundedLength(const char* text) const;
    /// Length of a caller's NUL-terminated text; one inside the block is measured no
    /// further than the block's end.
    std::size_t callerTextLength(const char* text) const;
    bool pointsIntoBlock(const char* text) const;
    /// Replaces the stored text (none for null or a zero count); false when the
    /// string could not grow. Calls no hook: the constructors use it too.
    bool assignText(const char* text, std::size_t count);
    void releaseBlock();

    std::uint16_t capacity;  ///< size of the block; 0 when there is none
    std::uint16_t length;    ///< bytes in use
    std::uint16_t growBy;    ///< allocation step
    char* data;              ///< the block, or null
};

/// A KsString used as a counted byte buffer that may hold NUL bytes anywhere; its
/// length is the number of bytes held. The copies write no terminator.
class VORAD_API KsBuffer : public KsString {
  public:
    /// An empty buffer; when `size` is not 0, room for and a length of `size` bytes
    /// with undefined contents.
    explicit KsBuffer(std::uint16_t size = 0);
    /// Copies hold every byte of the source, embedded NULs included.
    KsBuffer(const KsBuffer& other);
    /// Replaces the contents with every byte of `other`, embedded NULs included. On
    /// allocation failure (message box) the buffer is unchanged.
    KsBuffer& operator=(const KsBuffer& other);
    ~KsBuffer() override;
    /// Text assignment as for KsString: the contents become the text up to its NUL.
    using KsString::operator=;

    /// The contents become `count` bytes from `src`. A count of 0 changes nothing. On
    /// allocation failure (message box) the buffer is unchanged.
    KsBuffer& copy(const char* src, std::uint16_t count);
    /// Places `count` bytes from `src` at `offset`: the length becomes offset + count
    /// and the bytes before offset stay. A count of 0 changes nothing; an end past
    /// 65519 bytes copies nothing, as an allocation failure does.
    KsBuffer& copy(std::uint16_t offset, const char* src, std::uint16_t count);

  private:
    friend class KsFileMgr;
    /// nullTerminate(0) then copy(0, src, count), with count not 0, for a buffer
    /// whose str(), len() and textChanged() are this class's own: one copy when the
    /// block has room. KsFileMgr's copy of the current record.
    void replace(const char* src, std::uint16_t count);
};

/// A string that splits its own copy of a text into tokens at a one-character
/// delimiter, cutting the copy in place: the delimiter that ends the current token
/// is overwritten with a NUL, so str() hands the token out without copying. Empty
/// fields (between two delimiters, or after a final one) are tokens too.
/// Example: over "ab,c,,d" with ',' the tokens are "ab", "c", "" and "d".
///
/// Invariants: cursor always points into the stored text, at most to its terminator
/// at position storedLength(), which init() keeps a NUL; token points into the
/// stored text too, or to the escaped copy this object owns, or to the shared empty
/// text once no token is left. Scans never go past the stored text's end. The stored text stays cut
/// at every delimiter up to the current token's end until restoreString().
///
/// The KsString operations apply too and see the current token through str() and
/// len(). After one of them changed the stored text (append, operator<<, grow,
/// insertChar, nullTerminate, reset, or an assignment through a KsString&), the
/// whole changed text up to its first NUL is current, uncut, and no token follows;
/// init() then starts a walk over it. This class's own assignments run init().
class VORAD_API KsBufferString : public KsString {
  public:
    /// Copies `text` (null or "" gives no tokens), sets the delimiter and runs init().
    /// On allocation failure the out-of-memory box is shown and the text is empty.
    KsBufferString(const char* text, char delimiter);
    /// Copies other's stored text up to its first NUL (only its first token when it
    /// has cut its text) and its delimiter, then runs init().
    KsBufferString(const KsBufferString& other);
    /// As the copy constructor, onto this object. On allocation failure (message
    /// box) this object is left as it was. Assigning an object to itself does nothing.
    KsBufferString& operator=(const KsBufferString& other);
    /// @{
    /// Replace the stored text as KsString's assignments do (text may be this
    /// object's own token), then run init(). On allocation failure (message box) the
    /// object is left as it was.
    KsBufferString& operator=(const char* text);
    KsBufferString& operator=(const KsString& other);
    /// @}
    ~KsBufferString() override;

    /// Measures the stored text up to its first NUL, makes its first token current
    /// and cuts it at the first delimiter.
    void init();
    /// Makes the next token current and returns 1; returns 0 when none is left, and
    /// str() is then the empty text at the end of the stored text.
    std::int16_t nextToken();
    /// Makes the first token current again; the cuts stay.
    void resetToken();
    /// Puts the current delimiter back wherever the stored text holds a NUL and makes
    /// the whole text current; a following nextToken() goes on at the second field.
    void restoreString();
    /// Replaces the delimiter for later cuts and for restoreString(); cuts already
    /// made stay.
    void setDelimiter(char c);
    /// Makes the current token a copy of itself without any "@" ("a@@b" gives "ab").
    /// The stored text and the walk are not changed. The copy lives until the token
    /// changes. If the copy cannot be allocated the token stays as it was (no box).
    void eliminateEscapeChars();

    /// The current token; never null.
    const char* str() const override;
    /// The length of the current token.
    std::uint16_t len() const override;

  protected:
    /// After a KsString operation changed the stored text: makes the whole text
    /// current without cutting it, so that nothing points into a moved or released
    /// block and a following init() sees every field.
    void textChanged() override;

  private:
    /// Finds the end of the field that begins at `from`: the first delimiter or NUL
    /// before the end of the stored text (the delimiter is cut to a NUL), or that end.
    const char* cutField(const char* from);
    const char* storedEnd() const { return storedText() + storedLength(); }
    void releaseEscapedCopy();
    /// Terminates the stored text at its length and makes all of it, up to its
    /// first NUL, the current token with no token after it; no byte is cut.
    void anchorAtStart();
    /// Runs a KsString assignment and, when it changed the text, init().
    template <typename Assign>
    KsBufferString& assignThenInit(Assign assign);
    /// Copies other's first field and delimiter; false when the text cannot be stored.
    bool copyFirstField(const KsBufferString& other);

    char delimiter;
    const char* cursor = emptyText();  ///< end of the current token in the stored text
    const char* token = emptyText();   ///< start of the current token, or escapedCopy
    /// Length of the stored text up to its first NUL, measured by init(); cursor at
    /// storedText() + textLength means no token is left.
    std::uint16_t textLength = 0;
    char* escapedCopy = nullptr;      ///< made by eliminateEscapeChars(), or null
    std::uint16_t escapedLength = 0;  ///< characters in escapedCopy before its NUL
    bool changed = false;             ///< set by textChanged(), for the assignments
};

/// A string loaded from a string table on the first call of str(), once; from then
/// on an ordinary string holding that text (at most 512 characters). Until then
/// len() is 0 and the operations that read the block see an empty string. The text
/// comes from the table of the module `instance` given to the constructor, through
/// the string loader installed with ksSetStringLoader.
///
/// Copying is allowed: it loads the source first and then copies its text and state.
class VORAD_API KsNlsStr : public KsString {
  public:
    /// An empty string that will load string `resourceId` of module `instance`. No
    /// table is read yet.
    KsNlsStr(std::uint16_t resourceId, std::uint16_t instance);
    /// Copies other's text (loading it first, through other's str()), id and
    /// loaded flag.
    KsNlsStr(const KsNlsStr& other) = default;
    /// Takes other's text (loading it first), id and loaded flag. When the text
    /// cannot be copied (out-of-memory box) this object keeps all three.
    KsNlsStr& operator=(const KsNlsStr& other);
    /// Text assignment as for KsString; the first str() still loads and, when the
    /// table holds the string, replaces the text.
    using KsString::operator=;
    ~KsNlsStr() override;

    /// Loads the text on the first call (a missing string or an allocation failure,
    /// which shows the out-of-memory box, leave the string empty and are not tried
    /// again); returns the text, never null.
    const char* str() const override;

  private:
    std::uint16_t instance;       ///< module whose string table holds the text
    mutable std::int16_t loaded;  ///< 1 once the first str() tried to load
    std::uint16_t resourceId;     ///< the string's identifier in that table
};

extern "C" {
/// 1 when `text` (null counts as "") holds only decimal digits and points.
VORAD_API std::int16_t ISVALIDNUMBER(const char* text);
}

#endif  // VORAD_KSSTRING_H
