# SPDX-License-Identifier: MIT
"""GDB pretty-printers for the VORAD classes.

They read fields and memory only and never call into the program, so they work on
a core file as well as on a live process. Loaded automatically with libvorad.so
(installed as share/gdb/auto-load/<libdir>/libvorad.so.<version>-gdb.py); a
statically linked program sources this file:

    (gdb) source /usr/share/vorad/gdb/vorad_printers.py
"""

import gdb
import gdb.printing

# How many characters or bytes of a text a printer shows before it cuts it short.
TEXT_LIMIT = 200
BYTES_LIMIT = 64

# The thunk block's layout (src/core/thunks/thunk_layout.h): slot k's code starts
# SLOT_CODE_BYTES * k bytes into the block, its binding (object, then procedure)
# CODE_BYTES + BINDING_BYTES * k bytes into it.
THUNK_SLOT_CODE_BYTES = 64
THUNK_CODE_BYTES = 131072
THUNK_BINDING_BYTES = 16
THUNK_SLOTS = 1892

STREAM_MODES = {0: "none", 1: "read", 2: "write"}


def read_bytes(address, count):
    """`count` bytes at `address` (a gdb.Value pointer), or None when unreadable."""
    if count <= 0:
        return b""
    try:
        return bytes(gdb.selected_inferior().read_memory(int(address), count))
    except gdb.MemoryError:
        return None


def read_c_string(address, limit):
    """The NUL-terminated text at `address`, at most `limit` bytes of it."""
    if int(address) == 0:
        return b""
    data = b""
    step = 64
    while len(data) < limit:
        chunk = read_bytes(int(address) + len(data), step)
        if chunk is None:
            break
        end = chunk.find(b"\0")
        if end >= 0:
            return data + chunk[:end]
        data += chunk
    return data[:limit]


def quote(data, limit=TEXT_LIMIT):
    """`data` (bytes) as a C string literal, cut after `limit` bytes."""
    out = []
    for byte in data[:limit]:
        char = chr(byte)
        if char in "\"\\":
            out.append("\\" + char)
        elif 0x20 <= byte < 0x7F:
            out.append(char)
        elif char == "\n":
            out.append("\\n")
        elif char == "\t":
            out.append("\\t")
        else:
            out.append("\\%03o" % byte)
    return '"' + "".join(out) + '"' + ("..." if len(data) > limit else "")


def hex_bytes(data, limit=BYTES_LIMIT):
    text = " ".join("%02x" % byte for byte in data[:limit])
    return "{" + text + (" ..." if len(data) > limit else "") + "}"


def stored_text(string):
    """The bytes a KsString (or a value of a derived class) holds, up to its length."""
    base = string.cast(gdb.lookup_type("KsString"))
    data = base["data"]
    if int(data) == 0:
        return b""
    return read_bytes(data, int(base["length"])) or b""


def object_at(pointer):
    """The object a KsObject* points at, as its dynamic type; the pointer when null or
    when the object cannot be read."""
    if int(pointer) == 0:
        return pointer
    try:
        target = pointer.dereference()
        return target.cast(target.dynamic_type)
    except gdb.error:
        return pointer


def stream_mode(stream):
    mode = int(stream.cast(gdb.lookup_type("KsIOStream"))["mode"])
    return STREAM_MODES.get(mode, str(mode))


class KsStringPrinter:
    """KsString: the text, quoted, with its length and capacity."""

    def __init__(self, value):
        self.value = value

    def to_string(self):
        length = int(self.value["length"])
        capacity = int(self.value["capacity"])
        block = "" if int(self.value["data"]) != 0 else " (no block)"
        return "KsString %s length %d capacity %d%s" % (
            quote(stored_text(self.value)), length, capacity, block)


class KsBufferPrinter:
    """KsBuffer: the bytes held, in hex, with their count and the capacity."""

    def __init__(self, value):
        self.value = value

    def to_string(self):
        base = self.value.cast(gdb.lookup_type("KsString"))
        return "KsBuffer %d bytes %s capacity %d" % (
            int(base["length"]), hex_bytes(stored_text(self.value)), int(base["capacity"]))


class KsBufferStringPrinter:
    """KsBufferString: the current token, the delimiter and the stored text (cut
    delimiters show as \\000)."""

    def __init__(self, value):
        self.value = value

    def to_string(self):
        escaped = self.value["escapedCopy"]
        token = self.value["token"]
        if int(escaped) != 0 and int(token) == int(escaped):
            text = read_bytes(escaped, int(self.value["escapedLength"])) or b""
        else:
            text = read_c_string(token, TEXT_LIMIT + 1)
        delimiter = bytes([int(self.value["delimiter"]) & 0xFF])
        return "KsBufferString token %s delimiter %s text %s" % (
            quote(text), quote(delimiter).replace('"', "'"), quote(stored_text(self.value)))


class KsNlsStrPrinter:
    """KsNlsStr: the string's id and module, and its text once loaded."""

    def __init__(self, value):
        self.value = value

    def to_string(self):
        head = "KsNlsStr id %d instance 0x%x" % (
            int(self.value["resourceId"]), int(self.value["instance"]))
        if int(self.value["loaded"]) == 0:
            return head + " not loaded"
        return head + " loaded " + quote(stored_text(self.value))


class KsListMgrPrinter:
    """KsListMgr and the lists built on it: count, capacity, growth and ownership,
    and the entries (each object at its dynamic type) as children."""

    name = "KsListMgr"

    def __init__(self, value):
        self.value = value
        self.base = value.cast(gdb.lookup_type("KsListMgr"))

    def summary(self):
        owning = "owning" if int(self.base["destroyOption"]) == 1 else "borrowing"
        return "%s count %d capacity %d grows by %d %s" % (
            self.name, int(self.base["itemCount"]), int(self.base["capacity"]),
            int(self.base["growBy"]), owning)

    def to_string(self):
        return self.summary()

    def children(self):
        items = self.base["items"]
        for index in range(int(self.base["itemCount"])):
            yield "[%d]" % index, object_at(items[index])

    def display_hint(self):
        return "array"


class KsSortedListPrinter(KsListMgrPrinter):
    """KsSortedList: as a list, with its view (filtered or all entries); the children
    are the stored entries, since which are visible only isVisible() can say."""

    name = "KsSortedList"

    def to_string(self):
        view = "filtered view" if int(self.value["filtering"]) != 0 else "all entries shown"
        return "%s, %s" % (self.summary(), view)


class KsCachePrinter(KsListMgrPrinter):
    """KsCache: as a list, with how many of its items are handed out."""

    name = "KsCache"

    def to_string(self):
        items = self.base["items"]
        in_use = 0
        item_type = gdb.lookup_type("KsCacheItem").pointer()
        for index in range(int(self.base["itemCount"])):
            if int(items[index]) != 0 and int(items[index].cast(item_type)["inUse"]) != 0:
                in_use += 1
        return "%s, %d in use" % (self.summary(), in_use)


class KsCacheItemPrinter:
    def __init__(self, value):
        self.value = value

    def to_string(self):
        return "KsCacheItem " + ("in use" if int(self.value["inUse"]) != 0 else "free")


class KsTaskObjectPrinter:
    def __init__(self, value):
        self.value = value

    def to_string(self):
        return "KsTaskObject task 0x%x param %d" % (int(self.value["task"]), int(self.value["param"]))


class KsTimePrinter:
    """KsTime: the local date and time its fields hold, in ISO form, and the raw
    value (seconds since 1970-01-01 00:00:00 UTC)."""

    def __init__(self, value):
        self.value = value
        self.time = value.cast(gdb.lookup_type("KsTime"))

    def field(self, name):
        return int(self.time[name])

    def iso_date(self):
        return "%04d-%02d-%02d" % (
            self.field("year") + 1900, self.field("month") + 1, self.field("monthDay"))

    def iso_time(self):
        return "%02d:%02d:%02d" % (self.field("hour"), self.field("minute"), self.field("second"))

    def to_string(self):
        dst = " (daylight saving)" if self.field("daylightSaving") > 0 else ""
        return "KsTime %sT%s%s value %d" % (
            self.iso_date(), self.iso_time(), dst, int(self.time["timeValue"]))


class KsDatePrinter(KsTimePrinter):
    """KsDate: the date it compares by, then the time of day and the raw value."""

    def to_string(self):
        return "KsDate %s (time %s) value %d" % (
            self.iso_date(), self.iso_time(), int(self.time["timeValue"]))


class KsIOSMemoryPrinter:
    """KsIOSMemory: mode, size of the data, cursor position and blocks in use."""

    def __init__(self, value):
        self.value = value

    def to_string(self):
        return "KsIOSMemory mode %s size %d position %d blocks %d of 64" % (
            stream_mode(self.value), int(self.value["dataEnd"]), int(self.value["cursor"]),
            int(self.value["blockCount"]))


class KsIOSFilePrinter:
    """KsIOSFile: file name, mode and whether a file is open. The size and position
    of an open file are the system's to tell, so they are not shown."""

    def __init__(self, value):
        self.value = value

    def to_string(self):
        name = quote(stored_text(self.value["fileName"]))
        state = "open" if int(self.value["isOpen"]) != 0 else "closed"
        return "KsIOSFile %s mode %s %s" % (name, stream_mode(self.value), state)


class KsFileMgrPrinter:
    """KsFileMgr: the direction, the bytes buffered or the read position, the
    current record's tag and length, and the stream as a child."""

    def __init__(self, value):
        self.value = value

    def to_string(self):
        position = int(self.value["position"])
        if int(self.value["writing"]) != 0:
            state = "writing, %d bytes buffered" % position
        elif int(self.value["count"]) != 0 or int(self.value["endFlag"]) != 0:
            state = "reading, at %d of %d bytes buffered" % (position, int(self.value["count"]))
            if int(self.value["endFlag"]) != 0:
                state += ", stream ended"
        else:
            state = "idle"
        tag = int(self.value["currentTag"])
        if tag != 0:
            state += ", current record tag %d length %d" % (tag, int(self.value["currentLength"]))
        else:
            state += ", no current record"
        return "KsFileMgr " + state

    def children(self):
        yield "stream", object_at(self.value["stream"])


class ObjectCallBackPrinter:
    """ObjectCallBack: whether it is enabled and its live thunks, each with the
    object and procedure bound to it."""

    def __init__(self, value):
        self.value = value

    def live_thunks(self):
        procs = self.value["procs"]
        if int(procs) == 0:
            return []
        records = procs.dereference()
        items = records["items"]
        pointer = gdb.lookup_type("void").pointer()
        thunks = []
        for index in range(int(records["itemCount"])):
            entry = int(items[index])
            if entry == 0:
                continue
            # A ProcEntry: its vtable pointer, then the thunk's address.
            address = gdb.Value(entry + pointer.sizeof).cast(pointer.pointer()).dereference()
            thunks.append(int(address))
        return thunks

    def to_string(self):
        if int(self.value["enabled"]) == 0:
            return "ObjectCallBack disabled, no thunks"
        return "ObjectCallBack %d of %d thunks live" % (len(self.live_thunks()), THUNK_SLOTS)

    def children(self):
        block = int(self.value["block"])
        pointer = gdb.lookup_type("void").pointer()
        for thunk in self.live_thunks():
            slot = (thunk - block) // THUNK_SLOT_CODE_BYTES
            binding = block + THUNK_CODE_BYTES + THUNK_BINDING_BYTES * slot
            words = gdb.Value(binding).cast(pointer.pointer())
            described = "object 0x%x procedure %s" % (
                int(words[0]), describe_code(int(words[1])))
            yield "0x%x" % thunk, described


def describe_code(address):
    """An address with the function it lies in, by its debug information's
    (demangled) name where there is one, else by its symbol."""
    try:
        block = gdb.block_for_pc(address)
        while block is not None and block.function is None:
            block = block.superblock
        if block is not None:
            offset = address - block.start
            return "0x%x <%s%s>" % (address, block.function.print_name,
                                    "+%d" % offset if offset else "")
        return gdb.format_address(address)
    except (AttributeError, RuntimeError):
        return "0x%x" % address


def build_pretty_printer():
    printers = gdb.printing.RegexpCollectionPrettyPrinter("vorad")
    for name, printer in (
            ("KsString", KsStringPrinter),
            ("KsBuffer", KsBufferPrinter),
            ("KsBufferString", KsBufferStringPrinter),
            ("KsNlsStr", KsNlsStrPrinter),
            ("KsListMgr", KsListMgrPrinter),
            ("KsSortedList", KsSortedListPrinter),
            ("KsCache", KsCachePrinter),
            ("KsCacheItem", KsCacheItemPrinter),
            ("KsTaskObject", KsTaskObjectPrinter),
            ("KsTime", KsTimePrinter),
            ("KsDate", KsDatePrinter),
            ("KsIOSMemory", KsIOSMemoryPrinter),
            ("KsIOSFile", KsIOSFilePrinter),
            ("KsFileMgr", KsFileMgrPrinter),
            ("ObjectCallBack", ObjectCallBackPrinter)):
        printers.add_printer(name, "^%s$" % name, printer)
    return printers


# Auto-loaded, the printers belong to the library's objfile; sourced, to the program.
gdb.printing.register_pretty_printer(gdb.current_objfile(), build_pretty_printer(),
                                     replace=True)
