// SPDX-License-Identifier: MIT
/// @file
/// Streams: the byte-stream interface, its file and memory implementations, and the
/// tagged record file written and read through any of them.
#ifndef VORAD_KSSTREAM_H
#define VORAD_KSSTREAM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "vorad/ksobject.h"
#include "vorad/ksstring.h"

/// An abstract byte stream. read and write move whole elements, as fread and fwrite
/// do: `size` bytes each, `count` of them, and return the number of whole elements
/// moved (a byte count when size is 1). The mode is one of modeNone, modeRead and
/// modeWrite; each stream says what it does with it. Streams are not copyable.
class VORAD_API KsIOStream : public KsObject {
  public:
    /// @name Stream modes
    /// Values compared for equality, not bits.
    /// @{
    static constexpr std::uint16_t modeNone = 0;   ///< no access
    static constexpr std::uint16_t modeRead = 1;   ///< read from the start
    static constexpr std::uint16_t modeWrite = 2;  ///< create or empty, then write
    /// @}

    /// Starts in modeNone.
    KsIOStream();
    KsIOStream(const KsIOStream&) = delete;
    KsIOStream& operator=(const KsIOStream&) = delete;
    ~KsIOStream() override;

    /// Ends access to the stream and sets modeNone; the result is the stream's own
    /// (see each class).
    virtual int close() = 0;
    /// Pushes buffered output on to where the stream keeps its bytes.
    virtual void flush() = 0;
    /// Assigns the stream's file name to `name`; a stream without a file gives "".
    virtual void getFileName(KsString& name);
    /// Opens the stream in its mode; 1 when it is open afterwards, else 0.
    virtual std::int16_t open() = 0;
    /// Reads up to `count` elements of `size` bytes into `buffer`, which must hold
    /// size * count bytes. Returns the whole elements read; 0 at the end or when the
    /// stream cannot be read.
    virtual std::uint16_t read(char* buffer, std::uint16_t size, std::uint16_t count) = 0;
    /// Stores the mode; it takes effect as each class says.
    virtual void setMode(std::uint16_t newMode);
    /// Writes `count` elements of `size` bytes from `buffer`. Returns the whole
    /// elements written; fewer (or 0) when the stream cannot take them.
    virtual std::uint16_t write(const char* buffer, std::uint16_t size, std::uint16_t count) = 0;

  protected:
    std::uint16_t mode;  ///< the last mode stored by setMode
};

/// A stream over one disk file, through the C library's buffered file functions.
/// The name is kept from construction; the file is opened only by open(): modeRead
/// opens an existing file for reading ("rb"), modeWrite creates or empties it
/// ("w+b"). read works only while open in modeRead, write only while open in
/// modeWrite; setMode changes those tests at once and the open string at the next
/// open. The object owns the open file and closes it when destroyed.
class VORAD_API KsIOSFile : public KsIOStream {
  public:
    /// A closed stream for file `name` (null gives an empty name, which never
    /// opens) in `mode`. Touches no file.
    KsIOSFile(const char* name, std::uint16_t mode);
    ~KsIOSFile() override;

    /// Closes the file if one is open (writing out what the C library buffers; the
    /// result is not reported), then sets modeNone. The name stays.
    void init();

    /// 1 when no file was open, 0 after a clean close, EOF (-1) when writing out or
    /// closing failed (in modeWrite, also when an earlier write to the file
    /// failed). In modeWrite the file is flushed first. In every case the stream is
    /// closed afterwards and in modeNone.
    int close() override;
    /// Pushes the C library's buffered output for the open file to the system; does
    /// nothing when no file is open. Failures are not reported.
    void flush() override;
    /// Assigns the file name given at construction.
    void getFileName(KsString& name) override;
    /// Opens the file in the current mode. Returns 1 at once when it is already
    /// open; 0 when the mode is neither modeRead nor modeWrite or fopen fails.
    std::int16_t open() override;
    /// fread's result while open in modeRead; otherwise 0 and nothing is touched.
    std::uint16_t read(char* buffer, std::uint16_t size, std::uint16_t count) override;
    /// fwrite's result while open in modeWrite; otherwise 0 and nothing is touched.
    std::uint16_t write(const char* buffer, std::uint16_t size, std::uint16_t count) override;

  private:
    std::int16_t isOpen;  ///< 1 while a file is open through this object
    std::FILE* handle;    ///< the open file, or null
    KsString fileName;
};

/// A stream over memory: a chain of up to 64 blocks of 4096 bytes (256 KiB), grown
/// as bytes are written, with one cursor for reading and writing. setMode rewinds
/// the cursor to the first byte; open, close and flush have nothing to do and the
/// mode allows both reading and writing.
///
/// The stream keeps where its data ends: the end of the last write that stored
/// anything. read delivers bytes only up to that end, so a fresh stream reads
/// nothing. A write continues through the blocks the chain already has and appends
/// a block only at the end of the chain; a block that fills gets its successor at
/// once, so 4096 bytes written leave two blocks. When the 64 blocks are full or a block
/// cannot be allocated, write stores the whole elements that fit and returns their
/// number; the data then ends after the last whole element, so a reader never sees
/// part of an element the writer was told failed.
class VORAD_API KsIOSMemory : public KsIOStream {
  public:
    /// One block (when it can be allocated), cursor at the start, no data.
    KsIOSMemory();
    /// Frees every block.
    ~KsIOSMemory() override;

    /// Appends a block at the end of the chain and moves the cursor to its first
    /// byte. When the chain already has 64 blocks or no block can be allocated,
    /// nothing changes. Bytes skipped this way read back as zero bytes once a later
    /// write puts data after them.
    void addBuffer();

    /// Returns 1; nothing to close.
    int close() override;
    /// Nothing to flush.
    void flush() override;
    /// Returns 1; nothing to open.
    std::int16_t open() override;
    /// Copies up to size * count bytes from the cursor, stopping at the end of the
    /// data; the cursor moves past the bytes copied. Returns the whole elements
    /// copied (bytes of an incomplete last element are copied but not counted);
    /// elements of size 0 are all complete, so then the result is `count`.
    std::uint16_t read(char* buffer, std::uint16_t size, std::uint16_t count) override;
    /// Stores the mode and rewinds the cursor to the first byte; the data stays.
    void setMode(std::uint16_t newMode) override;
    /// Copies whole elements in at the cursor and makes the data end after them.
    /// Returns the number stored: `count`, or fewer when the chain is full or a
    /// block cannot be allocated. A count or size of 0 stores no byte and changes
    /// nothing; the result is then `count` (0 for a count of 0).
    std::uint16_t write(const char* buffer, std::uint16_t size, std::uint16_t count) override;

  private:
    /// Appends blocks until the chain reaches `end` bytes or cannot grow; returns
    /// the number of bytes the chain then holds.
    std::size_t reserveUpTo(std::size_t end);
    /// read() and write() of pieces over 64 bytes, beyond the cursor's block, or with
    /// no bytes to move.
    std::uint16_t readAcrossBlocks(char* buffer, std::uint16_t size, std::uint16_t count);
    std::uint16_t writeAcrossBlocks(const char* buffer, std::uint16_t size, std::uint16_t count);
    /// Calls op(blockBytes, offsetInRun, runLength) for each block run of the
    /// `count` bytes starting at stream offset `at`; the blocks must exist.
    template <typename Op>
    void forEachRun(std::size_t at, std::size_t count, Op op) const;

    std::uint16_t blockCount;  ///< blocks in the chain
    char* blocks[64];          ///< entries 0 to blockCount - 1, in chain order
    std::size_t cursor;        ///< stream offset of the next byte to read or write
    std::size_t dataEnd;       ///< stream offset just past the last byte of data
};

/// Tagged records over a stream. A record is a 6-byte header (tag, data length and
/// a 0 word, each 16 bits little-endian) followed by up to 16377 data bytes; a
/// stream is a plain sequence of records. Records are collected in a 16384-byte
/// buffer inside the object and handed to the stream in writes of whole records
/// (at most 16383 bytes each); reading refills the same buffer 16384 bytes at a
/// time. The object owns the stream it was constructed with. Not copyable.
///
/// Use one direction at a time: write records and close (or flush), then set the
/// stream's mode for reading and open again before reading them back. A caller that
/// switches without that gets this:
/// - writeNextTag after reading buffers from the buffer's start. Records the last
///   refill brought in and not yet read are not handed out later; they stay in the
///   stream, and the records written go where the stream stands, after the bytes
///   that refill took (over a KsIOSMemory they replace whatever followed there).
/// - readNextTag after writing first writes the buffered records out and flushes the
///   stream, as flush does. When the stream does not take them all, that read
///   returns 0 and the rest stays buffered, in order, for the next write-out (close
///   reports it). Otherwise reading goes on with a refill from where the stream
///   stands, after the records written. So a record writeNextTag accepted is in the
///   stream after a successful close, or a call reported the failure (unless init
///   or the destructor dropped it first).
/// - flush and close after reading write nothing.
///
/// Example: over a KsIOSMemory holding records 1, 2 and 3, reading record 1, writing
/// record 9 and reading again gives the end of the stream; the stream then holds
/// 1, 2, 3 and 9, as with a flush between the write and the read. Over a KsIOSFile
/// open for reading the same calls give 0 for the read (the file refuses the
/// write-out) and -1 from close.
class VORAD_API KsFileMgr : public KsObject {
  public:
    /// No stream: open and close return 0, getFileName gives "", readNextTag
    /// returns 0, writeNextTag buffers while records fit and returns 0 when the
    /// buffer would have to be written out, and flush drops what it holds.
    KsFileMgr();
    /// Takes ownership of `stream` (created with new; may be null) and opens it.
    /// The result of the open is not looked at: a stream that did not open shows
    /// itself by reads and writes that return 0.
    explicit KsFileMgr(KsIOStream* stream);
    KsFileMgr(const KsFileMgr&) = delete;
    KsFileMgr& operator=(const KsFileMgr&) = delete;
    /// Deletes the stream (closing its file). Records still buffered are not
    /// written: call close or flush first to keep them.
    ~KsFileMgr() override;

    /// Clears all reading and writing state and the buffer, and detaches the
    /// stream without closing or deleting it: the caller owns it from then on.
    void init();
    /// The stream's open result; 0 without a stream.
    std::int16_t open();
    /// Writes out the buffered records, then closes the stream and returns its
    /// close result (0 for a clean close of a file, 1 for a memory stream), or -1
    /// when the stream did not take every buffered byte; the stream is closed and
    /// the buffer empty either way. 0 without a stream.
    int close();
    /// Writes out the buffered records and flushes the stream, then clears the
    /// current record. Bytes the stream does not take stay buffered, in order, for
    /// the next write-out. After reading it writes nothing: it sets the read
    /// position back to the start of the buffer and clears the current record.
    /// With nothing buffered or read it does nothing at all.
    void flush();
    /// The stream's file name; "" without a stream.
    void getFileName(KsString& name);
    /// Reads the next record: 1 with its tag, length and data (data.len() equals
    /// length). 0 at the end of the stream, when the stream ends inside a record
    /// (tag and length then hold the header's values, data the bytes there were),
    /// when `data` cannot grow to the record (out-of-memory box shown), or when the
    /// records buffered by writeNextTag could not be written out first (see the
    /// class comment). Once the stream has ended every later call returns 0 without
    /// reading.
    std::int16_t readNextTag(std::uint16_t& tag, std::uint16_t& length, KsBuffer& data);
    /// Appends a record of `length` bytes from `data` (not read when length is 0).
    /// Returns 1, or 0 and adds nothing when length is over 16377, data is null
    /// with a non-zero length, or the buffer had to be written out and the stream
    /// did not take all of it (the bytes not taken stay buffered, in order, and
    /// are offered first on the next write-out).
    std::int16_t writeNextTag(std::uint16_t tag, std::uint16_t length, const char* data);
    /// The last record read: its tag, length and data (`data` is left as it is when
    /// the length is 0). 1 when its tag is not 0 and `data` holds the whole record.
    /// 0 when there is none (nothing read, tag 0, cleared by flush or init), and 0
    /// when the data falls short of the length: after a record cut short (`data`
    /// then holds the bytes there were) or when the data could not be kept or
    /// copied (`data` then empty).
    ///
    /// The data of a record read whole from the buffer stays there until the buffer
    /// is refilled or reused, by a later readNextTag or writeNextTag; that call
    /// copies it aside first. When that copy cannot be allocated, the out-of-memory
    /// box shows during that call, which goes on regardless, and from then on this
    /// returns 0 for the record. A `data` that cannot grow shows the box here.
    std::int16_t getCurrentTag(std::uint16_t& tag, std::uint16_t& length, KsBuffer& data);

  private:
    /// Fills the record buffer from the stream; returns the byte count (0 at the
    /// end or without a stream).
    std::uint16_t refill();
    /// Offers the buffered records to the stream and keeps what it does not take at
    /// the front of the buffer. True when every buffered byte was taken.
    bool writeOut();
    /// Makes room for a record of `recordSize` bytes, writing the buffer out or
    /// switching from reading: true when the record then fits.
    bool makeRoomFor(std::size_t recordSize);
    /// writeNextTag when the record does not simply fit the buffer being written.
    std::int16_t writeMakingRoom(std::uint16_t tag, std::uint16_t length, const char* data);
    /// Adds a record that fits at the end of the buffer.
    void appendRecord(std::uint16_t tag, std::uint16_t length, const char* data);
    /// readNextTag when the record is not whole in the buffer (or the stream has
    /// ended, the first refill is due, or the direction changes).
    std::int16_t readAcrossRefill(std::uint16_t& tag, std::uint16_t& length, KsBuffer& data);
    void clearCurrentRecord();
    /// Copies the current record's data out of the record buffer into currentData
    /// before the buffer is refilled or reused; when that fails, currentData is
    /// left empty, which getCurrentTag reports.
    void keepCurrentRecord();

    KsIOStream* stream;        ///< owned; null when none is attached
    char recordBuffer[16384];  ///< records written or read; kRecordBufferSize bytes
    std::uint16_t position;    ///< writing: bytes buffered; reading: next byte to take
    std::uint16_t count;       ///< reading: bytes the last refill delivered
    std::int16_t endFlag;      ///< 1 once the stream has ended for the reader
    std::int16_t writing;      ///< 1 while position counts records from writeNextTag
    std::uint16_t currentTag;
    std::uint16_t currentLength;
    /// 1 while the last record's data still lies in recordBuffer, just before
    /// position, and currentData does not hold it (fills padding before currentData).
    std::uint16_t currentInBuffer;
    KsBuffer currentData;  ///< copy of the last record's data once it left the buffer
};

#endif  // VORAD_KSSTREAM_H
