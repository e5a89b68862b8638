// The built-in exception classes and the exception record: construction that
// never raises, the printed forms, attributes, tracebacks and the raise
// routines. Under memory exhaustion an exception may lose its arguments or
// traceback entries, but raising always works.
#include "py/objexcept.h"

#include <cstring>

#include "py/gc.h"
#include "py/nlr.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/state.h"

// ---------------------------------------------------------------------------
// Records and classes.

static void traceback_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t) {
    ol_printf(print, "<%q object at %p>", static_cast<qstr>(OL_QSTR_traceback), ol_obj_to_ptr(self_in));
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_traceback, OL_QSTR_traceback, OL_TYPE_FLAG_NONE,
                         print, traceback_print);

// Stands for "no entries yet" in any number of exceptions at once. It is constant, so it must be
// recognised by address and replaced before an entry is written.
constexpr ol_obj_traceback_t ol_const_empty_traceback_obj = {{&ol_type_traceback}, 0, 0, nullptr};

static ol_obj_traceback_t *empty_traceback() {
    // The cast only lets the non-const traceback field point at the constant;
    // ol_obj_exception_add_traceback swaps in a writable record before it stores anything.
    return const_cast<ol_obj_traceback_t *>(&ol_const_empty_traceback_obj);
}
// An exception without arguments points at this shared tuple, not at null, which is why the code
// below reads args->len without a null check.
static ol_obj_tuple_t *empty_args() { return const_cast<ol_obj_tuple_t *>(&ol_const_empty_tuple_obj); }

// Declared ahead because the type definitions that follow put both functions in their slots.
void ol_obj_exception_print(const ol_print_t *print, ol_obj_t o_in, ol_print_kind_t kind);
void ol_obj_exception_attr(ol_obj_t self_in, qstr attr, ol_obj_t *dest);

// Classes made here share one constructor, and its presence in the make_new slot is also the test
// for a native exception class further down. Changing the constructor of one class would make
// those tests treat it as non-native.
#define OL_DEFINE_EXCEPTION(name, parent_type)                                              \
    OL_DEFINE_CONST_OBJ_TYPE(ol_type_##name, OL_QSTR_##name, OL_TYPE_FLAG_NONE,             \
                             make_new, ol_obj_exception_make_new,                           \
                             print, ol_obj_exception_print,                                 \
                             attr, ol_obj_exception_attr,                                   \
                             parent, static_cast<const void *>(&ol_type_##parent_type))

// Has no parent slot, which is what ends the upward walk in ol_obj_is_subclass_fast.
OL_DEFINE_CONST_OBJ_TYPE(ol_type_BaseException, OL_QSTR_BaseException, OL_TYPE_FLAG_NONE,
                         make_new, ol_obj_exception_make_new,
                         print, ol_obj_exception_print,
                         attr, ol_obj_exception_attr);
OL_DEFINE_EXCEPTION(SystemExit, BaseException);
OL_DEFINE_EXCEPTION(KeyboardInterrupt, BaseException);
OL_DEFINE_EXCEPTION(GeneratorExit, BaseException);
OL_DEFINE_EXCEPTION(ReloadException, BaseException);
OL_DEFINE_EXCEPTION(Exception, BaseException);
OL_DEFINE_EXCEPTION(StopIteration, Exception);
OL_DEFINE_EXCEPTION(StopAsyncIteration, Exception);
OL_DEFINE_EXCEPTION(ArithmeticError, Exception);
OL_DEFINE_EXCEPTION(AssertionError, Exception);
OL_DEFINE_EXCEPTION(AttributeError, Exception);
OL_DEFINE_EXCEPTION(EOFError, Exception);
OL_DEFINE_EXCEPTION(ImportError, Exception);
OL_DEFINE_EXCEPTION(LookupError, Exception);
OL_DEFINE_EXCEPTION(MemoryError, Exception);
OL_DEFINE_EXCEPTION(NameError, Exception);
OL_DEFINE_EXCEPTION(OSError, Exception);
OL_DEFINE_EXCEPTION(RuntimeError, Exception);
OL_DEFINE_EXCEPTION(SyntaxError, Exception);
OL_DEFINE_EXCEPTION(TypeError, Exception);
OL_DEFINE_EXCEPTION(ValueError, Exception);
OL_DEFINE_EXCEPTION(Warning, Exception);
OL_DEFINE_EXCEPTION(OverflowError, ArithmeticError);
OL_DEFINE_EXCEPTION(ZeroDivisionError, ArithmeticError);
OL_DEFINE_EXCEPTION(IndexError, LookupError);
OL_DEFINE_EXCEPTION(KeyError, LookupError);
OL_DEFINE_EXCEPTION(ConnectionError, OSError);
OL_DEFINE_EXCEPTION(TimeoutError, OSError);
// Matching climbs these parent links, so a handler for OSError also takes BrokenPipeError, by way
// of ConnectionError.
OL_DEFINE_EXCEPTION(BrokenPipeError, ConnectionError);
OL_DEFINE_EXCEPTION(NotImplementedError, RuntimeError);
OL_DEFINE_EXCEPTION(IndentationError, SyntaxError);
OL_DEFINE_EXCEPTION(UnicodeError, ValueError);
OL_DEFINE_EXCEPTION(FutureWarning, Warning);

// ---------------------------------------------------------------------------
// Reserved objects.

static_assert(sizeof(ol_state_ctx.vm.emergency_exception_obj) == sizeof(ol_obj_exception_t) + 4);

// There is a single such record, so a second exception built while no memory can be had overwrites
// the first.
ol_obj_exception_t *ol_emergency_exception_obj() {
    return reinterpret_cast<ol_obj_exception_t *>(&OL_STATE_VM(emergency_exception_obj));
}
// ol_obj_exception_add_traceback compares against this address to decide whether entries go to the
// reserved words or to the heap.
static ol_obj_traceback_t *emergency_traceback_obj() {
    return reinterpret_cast<ol_obj_traceback_t *>(&OL_STATE_VM(emergency_traceback_obj));
}
ol_obj_t ol_kbd_exception() { return ol_obj_from_ptr(&OL_STATE_VM(kbd_exception)); }
ol_obj_t ol_reload_exception() { return ol_obj_from_ptr(&OL_STATE_VM(reload_exception)); }

// Has to run before either object is used as an exception, since it gives them their type and
// their argument tuple.
void ol_init_reserved_exceptions() {
    ol_obj_exception_initialize0(ol_obj_to_ptr<ol_obj_exception_t>(ol_kbd_exception()), &ol_type_KeyboardInterrupt);
    ol_obj_exception_initialize0(ol_obj_to_ptr<ol_obj_exception_t>(ol_reload_exception()), &ol_type_ReloadException);
}

// ---------------------------------------------------------------------------
// Construction.

bool ol_obj_is_subclass_fast(const ol_obj_type_t *object, const ol_obj_type_t *classinfo) {
    // Climbs from object towards the root; a class counts as a subclass of itself because the
    // comparison comes before the first step up.
    for (;;) {
        if (object == classinfo) {
            return true;
        }
        if (!OL_TYPE_HAS_SLOT(object, parent)) {
            return false;
        }
        const void *parent = OL_TYPE_GET_SLOT(object, parent);
        if (parent == nullptr) {
            return false;
        }
        const ol_obj_base_t *p = static_cast<const ol_obj_base_t *>(parent);
        // The parent slot holds either one type or a tuple of bases. Both begin with an object
        // header, so the type pointer in it tells them apart.
        if (p->type == &ol_type_tuple) {
            const ol_obj_tuple_t *bases = static_cast<const ol_obj_tuple_t *>(parent);
            // Recurses into all bases but the last, which the outer loop takes over to save a
            // stack frame. With three bases, 0 and 1 recurse and 2 continues the loop. Writing i +
            // 1 < len keeps an empty tuple from wrapping around, as len - 1 would.
            for (size_t i = 0; i + 1 < bases->len; i++) {
                if (ol_obj_is_subclass_fast(ol_obj_to_ptr<const ol_obj_type_t>(bases->items[i]), classinfo)) {
                    return true;
                }
            }
            // Must precede the access below, where a length of zero would index far outside the
            // tuple.
            if (bases->len == 0) {
                return false;
            }
            object = ol_obj_to_ptr<const ol_obj_type_t>(bases->items[bases->len - 1]);
        } else {
            object = static_cast<const ol_obj_type_t *>(parent);
        }
    }
}

void ol_obj_exception_initialize0(ol_obj_exception_t *exc, const ol_obj_type_t *type) {
    // The type goes in first because clearing the traceback looks the record up through its type.
    exc->base.type = type;
    exc->args = empty_args();
    ol_obj_exception_clear_traceback(ol_obj_from_ptr(exc));
}

// Drops more than the traceback: the chained cause and context and both flags are reset as well,
// while type and arguments stay.
void ol_obj_exception_clear_traceback(ol_obj_t exc_in) {
    ol_obj_exception_t *exc = ol_obj_exception_get_native(exc_in);
    exc->traceback = empty_traceback();
    exc->cause = OL_OBJ_NULL;
    exc->context = OL_OBJ_NULL;
    exc->suppress_context = false;
    exc->marked = false;
}

// Never returns null, so callers use the result unchecked; without heap memory they get the
// reserved record.
static ol_obj_exception_t *alloc_exception(const ol_obj_type_t *type) {
    ol_obj_exception_t *o = nullptr;
    if (gc_alloc_possible()) {
        o = static_cast<ol_obj_exception_t *>(m_malloc_maybe(sizeof(ol_obj_exception_t)));
    }
    if (o == nullptr) {
        o = ol_emergency_exception_obj();
    }
    // Each field is written because the reserved record may still hold the previous exception's
    // values.
    o->base.type = type;
    o->args = empty_args();
    o->traceback = empty_traceback();
    o->cause = OL_OBJ_NULL;
    o->context = OL_OBJ_NULL;
    o->suppress_context = false;
    o->marked = false;
    return o;
}

ol_obj_t ol_obj_exception_make_new(const ol_obj_type_t *type, size_t n_args, size_t n_kw,
                                   const ol_obj_t *args) {
    // The one case here that raises. The TypeError is built by the message routine, which does not
    // come back through this constructor, so there is no recursion.
    if (n_kw != 0) {
        ol_raise_TypeError(OL_ERROR_TEXT("function doesn't take keyword arguments"));
    }
    ol_obj_exception_t *o = alloc_exception(type);
    // The record already has the empty tuple, so if the arguments cannot be stored the exception
    // is still returned, just without them.
    if (n_args > 0 && gc_alloc_possible()) {
        ol_obj_t t = ol_obj_new_tuple_maybe(n_args, args);
        if (t != OL_OBJ_NULL) {
            o->args = ol_obj_to_ptr<ol_obj_tuple_t>(t);
        }
    }
    return ol_obj_from_ptr(o);
}

ol_obj_t ol_obj_new_exception(const ol_obj_type_t *exc_type) {
    return ol_obj_new_exception_args(exc_type, 0, nullptr);
}

ol_obj_t ol_obj_new_exception_args(const ol_obj_type_t *exc_type, size_t n_args, const ol_obj_t *args) {
    // Builds the native record directly, so a class with a constructor of its own must not be
    // passed; ol_make_raise_obj calls the class's own constructor instead.
    OL_ASSERT(OL_TYPE_HAS_SLOT(exc_type, make_new) &&
              OL_TYPE_GET_SLOT(exc_type, make_new) == ol_obj_exception_make_new);
    return ol_obj_exception_make_new(exc_type, n_args, 0, args);
}

ol_obj_t ol_obj_new_exception_arg1(const ol_obj_type_t *exc_type, ol_obj_t arg) {
    return ol_obj_new_exception_args(exc_type, 1, &arg);
}

ol_obj_t ol_obj_new_exception_msg(const ol_obj_type_t *exc_type, ol_rom_error_text_t msg) {
    // The message serves as the format with nothing behind it, so it must not contain a conversion
    // that expects an argument.
    return ol_obj_new_exception_msg_varg(exc_type, msg);
}

ol_obj_t ol_obj_new_exception_msg_varg(const ol_obj_type_t *exc_type, ol_rom_error_text_t fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    ol_obj_t o = ol_obj_new_exception_msg_vlist(exc_type, fmt, ap);
    va_end(ap);
    return o;
}

// A print sink that fills a heap buffer without ever raising: when the text
// outgrows it the buffer is enlarged once more by (needed + 16) bytes, and if
// that fails the text is cut to fit.
struct exc_text_sink_t {
    ol_print_t base;
    byte *buf;
    size_t alloc;  // bytes, one of them kept for the NUL
    size_t len;
    // Set after the first failed enlargement, so later pieces of text are cut without asking the
    // heap again.
    bool no_growth;
};

static void exc_text_strn(void *data, const char *str, size_t len) {
    exc_text_sink_t *sink = static_cast<exc_text_sink_t *>(data);
    // The extra 1 keeps a byte free for the terminating NUL.
    if (sink->len + len + 1 > sink->alloc && !sink->no_growth) {
        // With alloc 20, len 15 and 10 bytes arriving, 26 are needed, 6 more than there are, so
        // the new size is 20 + 6 + 16 = 42. The spare 16 spare a resize for the next short pieces.
        size_t new_alloc = sink->alloc + (sink->len + len + 1 - sink->alloc) + 16;
        byte *grown = static_cast<byte *>(m_realloc_maybe(sink->buf, new_alloc, true));
        if (grown == nullptr) {
            sink->no_growth = true;
        } else {
            // Replaced only on success; after a failure the old buffer and its size remain in use.
            sink->buf = grown;
            sink->alloc = new_alloc;
        }
    }
    // Relies on alloc being at least 1, which the caller ensures by setting it before printing. If
    // growth failed with alloc 20 and len 15, room is 4, and 4 of 10 arriving bytes are kept.
    size_t room = sink->alloc - 1 - sink->len;
    if (len > room) {
        len = room;
    }
    std::memcpy(sink->buf + sink->len, str, len);
    sink->len += len;
}

ol_obj_t ol_obj_new_exception_msg_vlist(const ol_obj_type_t *exc_type, ol_rom_error_text_t fmt,
                                        va_list args) {
    OL_ASSERT(OL_TYPE_HAS_SLOT(exc_type, make_new) &&
              OL_TYPE_GET_SLOT(exc_type, make_new) == ol_obj_exception_make_new);
    // Obtained before anything else, so that each early return below still has an exception to
    // hand back.
    ol_obj_exception_t *o = alloc_exception(exc_type);
    if (fmt == nullptr || !gc_alloc_possible()) {
        return ol_obj_from_ptr(o);
    }
    ol_obj_str_t *str = static_cast<ol_obj_str_t *>(m_malloc_maybe(sizeof(ol_obj_str_t)));
    if (str == nullptr) {
        return ol_obj_from_ptr(o);
    }
    str->base.type = &ol_type_str;
    // The tuple holding the message is made before the text, so that a tuple
    // that cannot be had leaves the exception without arguments.
    ol_obj_t arg = ol_obj_from_ptr(str);
    ol_obj_t t = ol_obj_new_tuple_maybe(1, &arg);
    if (t == OL_OBJ_NULL) {
        return ol_obj_from_ptr(o);
    }
    // A first estimate: the length of the format itself plus the NUL. Substituted values can make
    // the text longer, and the sink then grows.
    size_t expanded = ol_rom_error_text_len(fmt) + 1;
    exc_text_sink_t sink = {{nullptr, exc_text_strn}, nullptr, 0, 0, false};
    // The print callback receives only this pointer, so it must lead back to the sink for the
    // buffer and lengths to be found.
    sink.base.data = &sink;
    sink.buf = static_cast<byte *>(m_malloc_maybe(expanded));
    // Without a text buffer the message has length zero, but the exception still carries one
    // argument, unlike the early returns above.
    if (sink.buf == nullptr) {
        str->data = reinterpret_cast<const byte *>("");
        str->len = 0;
    } else {
        sink.alloc = expanded;
        ol_vcprintf(&sink.base, fmt, args);
        // Always fits, because the sink never lets len go beyond alloc - 1.
        sink.buf[sink.len] = 0;
        // Read from the sink and not from the first allocation, since growing may have moved the
        // buffer.
        str->data = sink.buf;
        str->len = sink.len;
    }
    // Computed last, over the text as it ended up, including any cut.
    str->hash = qstr_compute_hash(str->data, str->len);
    // The tuple is attached only once its string is complete, so no reader meets a half-built
    // message.
    o->args = ol_obj_to_ptr<ol_obj_tuple_t>(t);
    return ol_obj_from_ptr(o);
}

// ---------------------------------------------------------------------------
// Classification.

bool ol_obj_is_exception_type(ol_obj_t o) {
    if (!ol_obj_is_type(o, &ol_type_type)) {
        return false;
    }
    const ol_obj_type_t *t = ol_obj_to_ptr<const ol_obj_type_t>(o);
    // A shortcut for the built-in classes, which all carry this constructor. Classes with another
    // constructor are settled by walking their bases.
    if (OL_TYPE_HAS_SLOT(t, make_new) && OL_TYPE_GET_SLOT(t, make_new) == ol_obj_exception_make_new) {
        return true;
    }
    return ol_obj_is_subclass_fast(t, &ol_type_BaseException);
}

bool ol_obj_is_native_exception_instance(ol_obj_t o) {
    // Values that are not object pointers, and null, are turned away before a type is read from
    // them.
    if (!ol_obj_is_obj(o) || o == OL_OBJ_NULL) {
        return false;
    }
    const ol_obj_type_t *t = ol_obj_get_type(o);
    // Tests for the native layout, not for descent: an instance of a derived class with its own
    // constructor gives false here but true in ol_obj_is_exception_instance.
    return OL_TYPE_HAS_SLOT(t, make_new) && OL_TYPE_GET_SLOT(t, make_new) == ol_obj_exception_make_new;
}

bool ol_obj_is_exception_instance(ol_obj_t o) {
    return ol_obj_is_exception_type(ol_obj_from_ptr(ol_obj_get_type(o)));
}

ol_obj_exception_t *ol_obj_exception_get_native(ol_obj_t o) {
    if (ol_obj_is_native_exception_instance(o)) {
        return ol_obj_to_ptr<ol_obj_exception_t>(o);
    }
    // An instance of a class with another constructor does not itself have the record's layout, so
    // its native BaseException part is fetched. The argument must therefore be an exception
    // instance.
    ol_obj_t native = ol_obj_cast_to_native_base(o, &ol_type_BaseException);
    // Checked before the pointer is handed out, as callers read and write the fields at once.
    ol_obj_assert_native_inited(native);
    return ol_obj_to_ptr<ol_obj_exception_t>(native);
}

bool ol_obj_exception_match(ol_obj_t exc, const ol_obj_type_t *exc_type) {
    // Accepts a class or an instance: a class is compared itself, an instance through its type.
    // KeyError thus matches LookupError but not IndexError.
    if (ol_obj_is_exception_type(exc)) {
        return ol_obj_is_subclass_fast(ol_obj_to_ptr<const ol_obj_type_t>(exc), exc_type);
    }
    return ol_obj_is_subclass_fast(ol_obj_get_type(exc), exc_type);
}

ol_obj_t ol_obj_exception_get_value(ol_obj_t exc) {
    ol_obj_exception_t *self = ol_obj_exception_get_native(exc);
    // None can also mean that the arguments were lost when memory ran out, not just that none were
    // given.
    return self->args->len == 0 ? ol_const_none : self->args->items[0];
}

ol_obj_t ol_make_raise_obj(ol_obj_t o) {
    // Raising a bare class creates the instance here, through the class's own constructor with no
    // arguments.
    if (ol_obj_is_exception_type(o)) {
        const ol_obj_type_t *t = ol_obj_to_ptr<const ol_obj_type_t>(o);
        return OL_TYPE_GET_SLOT(t, make_new)(t, 0, 0, nullptr);
    }
    if (ol_obj_is_exception_instance(o)) {
        return o;
    }
    // Returned, not raised, so the caller raises whatever comes back in the same way for good and
    // bad operands.
    return ol_obj_new_exception_msg(&ol_type_TypeError, OL_ERROR_TEXT("exceptions must derive from BaseException"));
}

// ---------------------------------------------------------------------------
// Tracebacks.

void ol_obj_exception_add_traceback(ol_obj_t exc_in, qstr file, size_t line, qstr block) {
    ol_obj_exception_t *self = ol_obj_exception_get_native(exc_in);
    // The shared empty traceback is constant, so the first entry needs a writable record of this
    // exception's own.
    if (self->traceback == nullptr || self->traceback == empty_traceback()) {
        ol_obj_traceback_t *tb = nullptr;
        if (gc_alloc_possible()) {
            tb = static_cast<ol_obj_traceback_t *>(m_malloc_maybe(sizeof(ol_obj_traceback_t)));
        }
        if (tb == nullptr) {
            tb = emergency_traceback_obj();
        }
        // The reserved record may still describe an earlier exception. Clearing data as well sends
        // the code below into the branch that sets up storage.
        tb->base.type = &ol_type_traceback;
        tb->alloc = 0;
        tb->len = 0;
        tb->data = nullptr;
        self->traceback = tb;
    }
    ol_obj_traceback_t *tb = self->traceback;
    if (tb->data != nullptr) {
        // An entry fills the indexes len, len + 1 and len + 2, so the last one has to be below
        // alloc. With alloc 3, len 0 fits since 2 < 3; at len 3 the test is 5 >= 3 and the block
        // grows to 6 words.
        if (tb->len + 2u >= tb->alloc) {
            size_t *emergency_data = reinterpret_cast<size_t *>(&OL_STATE_VM(emergency_traceback_data));
            size_t *grown = nullptr;
            if (!gc_alloc_possible()) {
                // Leave grown null: the entry is dropped.
            } else if (tb->data == emergency_data) {
                // The reserved words are not a heap block, so they cannot be
                // resized: move the entries to the heap once memory is back.
                grown = static_cast<size_t *>(m_malloc_maybe((tb->alloc + 3) * sizeof(size_t)));
                if (grown != nullptr) {
                    memcpy(grown, emergency_data, tb->len * sizeof(size_t));
                }
            } else {
                grown = static_cast<size_t *>(m_realloc_maybe(tb->data, (tb->alloc + 3) * sizeof(size_t), true));
            }
            // Dropping the entry leaves the earlier ones, and the multiple-of-three length, as
            // they were.
            if (grown == nullptr) {
                return;
            }
            // Data and size change together and only after success, so a failed attempt cannot
            // leave them disagreeing.
            tb->data = grown;
            tb->alloc += 3;
        }
    } else {
        size_t *data = nullptr;
        // The reserved words go with the reserved record alone; a record from the heap that cannot
        // get storage goes without.
        if (tb == emergency_traceback_obj()) {
            data = reinterpret_cast<size_t *>(&OL_STATE_VM(emergency_traceback_data));
        } else if (gc_alloc_possible()) {
            data = static_cast<size_t *>(m_malloc_maybe(3 * sizeof(size_t)));
        }
        // The record stays attached with null data, so the next entry tries again to get storage.
        if (data == nullptr) {
            return;
        }
        tb->data = data;
        tb->alloc = 3;
        tb->len = 0;
    }
    // An entry is three consecutive words, file, line and block, in an order that readers of the
    // array depend on.
    tb->data[tb->len++] = file;
    tb->data[tb->len++] = line;
    tb->data[tb->len++] = block;
}

// The count is in words, not entries: two entries give 6. The pointer leads into the exception's
// own storage, so adding another entry may move it. The shared empty traceback yields a count of 0
// and null data.
void ol_obj_exception_get_traceback(ol_obj_t exc_in, size_t *n, size_t **values) {
    ol_obj_exception_t *self = ol_obj_exception_get_native(exc_in);
    if (self->traceback == nullptr) {
        *n = 0;
        *values = nullptr;
        return;
    }
    *n = self->traceback->len;
    *values = self->traceback->data;
}

// ---------------------------------------------------------------------------
// Error numbers.

// The numbers with a message of their own (stored compressed like every
// message), then those that print their symbolic name.
struct errno_message_t {
    // Eight bits wide, so a number above 255 cannot be entered in this table.
    uint8_t number;
    ol_rom_error_text_t text;
};
// Searched before errno_names, from front to back, so a number present in both would show the text
// from this table.
static const errno_message_t errno_messages[] = {
    {1, OL_ERROR_TEXT("Operation not permitted")}, {2, OL_ERROR_TEXT("No such file/directory")},
    {5, OL_ERROR_TEXT("Input/output error")},      {13, OL_ERROR_TEXT("Permission denied")},
    {17, OL_ERROR_TEXT("File exists")},            {19, OL_ERROR_TEXT("No such device")},
    {22, OL_ERROR_TEXT("Invalid argument")},       {28, OL_ERROR_TEXT("No space left on device")},
    {30, OL_ERROR_TEXT("Read-only filesystem")},
};
struct errno_name_t {
    uint8_t number;
    const char *name;
};
static constexpr errno_name_t errno_names[] = {
    {9, "EBADF"},         {11, "EAGAIN"},       {12, "ENOMEM"},       {21, "EISDIR"},
    {95, "EOPNOTSUPP"},   {104, "ECONNRESET"},  {105, "ENOBUFS"},     {111, "ECONNREFUSED"},
    {112, "EADDRINUSE"},  {113, "ECONNABORTED"}, {116, "ETIMEDOUT"},  {118, "EHOSTUNREACH"},
    {119, "EINPROGRESS"}, {120, "EALREADY"},    {128, "ENOTCONN"},
};

static const char *copy_text(const char *text, char *buf, size_t len) {
    size_t l = std::strlen(text);
    // Keeps room for the NUL: copying EBADF into 4 bytes gives EBA. A len of 0 would wrap around
    // in the subtraction, so the caller rules it out first.
    if (l >= len) {
        l = len - 1;
    }
    std::memcpy(buf, text, l);
    buf[l] = '\0';
    return buf;
}

const char *ol_common_errno_to_str(ol_obj_t errno_val, char *buf, size_t len) {
    // Null means "no text known", and callers then fall back to another form; an argument that is
    // no small int is treated the same way.
    if (!ol_obj_is_small_int(errno_val) || len == 0) {
        return nullptr;
    }
    ol_int_t n = ol_obj_small_int_value(errno_val);
    for (const errno_message_t &e : errno_messages) {
        if (e.number == n) {
            // The longest of these texts is 23 characters.
            char text[32];
            // Expansion is not told the size of its target, so the length is checked first, with
            // room left for the NUL.
            if (ol_rom_error_text_len(e.text) >= sizeof(text)) {
                return nullptr;
            }
            // Expanded into a local array because the caller's buffer may be shorter than the full
            // text, which copy_text then cuts.
            ol_rom_error_text_expand(e.text, text);
            return copy_text(text, buf, len);
        }
    }
    for (const errno_name_t &e : errno_names) {
        if (e.number == n) {
            return copy_text(e.name, buf, len);
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Printing and attributes.

void ol_obj_exception_print(const ol_print_t *print, ol_obj_t o_in, ol_print_kind_t kind_in) {
    ol_obj_exception_t *o = ol_obj_exception_get_native(o_in);
    bool is_subclass = kind_in & PRINT_EXC_SUBCLASS;
    // The flag shares a word with the print kind and must be masked off, or none of the
    // comparisons below would match.
    ol_print_kind_t kind = static_cast<ol_print_kind_t>(kind_in & ~PRINT_EXC_SUBCLASS);
    // With the subclass flag set the class name is not printed here, only what follows it.
    if (!is_subclass && (kind == PRINT_REPR || kind == PRINT_EXC)) {
        ol_printf(print, "%q", static_cast<qstr>(o->base.type->name));
    }
    if (kind == PRINT_EXC) {
        ol_print_str(print, ": ");
    }
    if (kind == PRINT_STR || kind == PRINT_EXC) {
        if (o->args->len == 0) {
            return;
        }
        // Applies to OSError itself, not to classes derived from it. Arguments (2, 'x') print as
        // [Errno 2] No such file/directory: x, and 2 alone prints the same without the last part.
        if (o->base.type == &ol_type_OSError && o->args->len <= 2 && ol_obj_is_small_int(o->args->items[0])) {
            char buf[32];
            const char *msg = ol_common_errno_to_str(o->args->items[0], buf, sizeof(buf));
            // A number in neither table falls through to the general forms, so 200 alone prints as
            // plain 200.
            if (msg != nullptr) {
                ol_printf(print, "[Errno %d] %s", ol_obj_small_int_value(o->args->items[0]), msg);
                if (o->args->len > 1) {
                    ol_print_str(print, ": ");
                    ol_obj_print_helper(print, o->args->items[1], PRINT_STR);
                }
                return;
            }
        }
        // A single argument prints as bare text, without parentheses or quotes.
        if (o->args->len == 1) {
            ol_obj_print_helper(print, o->args->items[0], PRINT_STR);
            return;
        }
    }
    // Several arguments print as a tuple whose elements use their repr, even when the exception is
    // shown as text: 1 and 'a' give (1, 'a').
    ol_obj_tuple_print(print, ol_obj_from_ptr(o->args), kind == PRINT_STR || kind == PRINT_EXC ? PRINT_REPR : kind);
}

// Inside the record null means "not set"; program code sees None in its place. The store path
// below converts the other way.
static ol_obj_t null_to_none(ol_obj_t o) { return o == OL_OBJ_NULL ? ol_const_none : o; }

void ol_obj_exception_attr(ol_obj_t self_in, qstr attr, ol_obj_t *dest) {
    ol_obj_exception_t *self = ol_obj_exception_get_native(self_in);
    // A non-null dest[0] asks for a store or delete, with the new value, or null for delete, in
    // dest[1]. Otherwise this is a load, and the result goes into dest[0].
    if (dest[0] != OL_OBJ_NULL) {
        if (dest[1] == OL_OBJ_NULL) {
            return;  // deleting attributes is not supported
        }
        ol_obj_t value = dest[1];
        if (attr == OL_QSTR___cause__ || attr == OL_QSTR___context__) {
            // Rejected before any field is changed, so a failed assignment leaves the exception as
            // it was.
            if (value != ol_const_none && !ol_obj_is_exception_instance(value)) {
                ol_raise_TypeError_varg(OL_ERROR_TEXT("%q must be of type %q or %q, not %q"), attr,
                                        static_cast<qstr>(OL_QSTR_BaseException),
                                        static_cast<qstr>(OL_QSTR_None), ol_obj_get_type_qstr(value));
            }
            ol_obj_t stored = value == ol_const_none ? OL_OBJ_NULL : value;
            if (attr == OL_QSTR___cause__) {
                self->cause = stored;
                // Assigning a cause hides the context even when the value is None, which is how
                // "raise X from None" silences the earlier exception.
                self->suppress_context = true;
            } else {
                self->context = stored;
            }
        } else if (attr == OL_QSTR___suppress_context__) {
            self->suppress_context = ol_obj_is_true(value);
        } else if (attr == OL_QSTR___traceback__) {
            if (value == ol_const_none) {
                // None brings back the shared empty record, so reading the attribute afterwards
                // yields a traceback object and not None.
                self->traceback = empty_traceback();
            } else if (ol_obj_is_type(value, &ol_type_traceback)) {
                // The record is shared, not copied: entries added later through one exception also
                // show up in the other that holds it.
                self->traceback = ol_obj_to_ptr<ol_obj_traceback_t>(value);
            } else {
                ol_raise_TypeError_varg(OL_ERROR_TEXT("%q must be of type %q or %q, not %q"), attr,
                                        static_cast<qstr>(OL_QSTR_traceback),
                                        static_cast<qstr>(OL_QSTR_None), ol_obj_get_type_qstr(value));
            }
        } else {
            // Leaves dest[0] untouched, unlike the successful stores, which clear it below; that
            // difference tells the caller the name was not handled.
            return;
        }
        dest[0] = OL_OBJ_NULL;
        return;
    }
    size_t n = self->args->len;
    ol_obj_t *args = self->args->items;
    if (attr == OL_QSTR_args) {
        dest[0] = ol_obj_from_ptr(self->args);
    } else if (attr == OL_QSTR_value && self->base.type == &ol_type_StopIteration) {
        // Offered on StopIteration alone; for other classes the name is left unanswered, with
        // dest[0] still null.
        dest[0] = n == 0 ? ol_const_none : args[0];
    } else if (attr == OL_QSTR___cause__) {
        dest[0] = null_to_none(self->cause);
    } else if (attr == OL_QSTR___context__) {
        dest[0] = null_to_none(self->context);
    } else if (attr == OL_QSTR___traceback__) {
        dest[0] = ol_obj_from_ptr(self->traceback);
    } else if (attr == OL_QSTR___suppress_context__) {
        dest[0] = ol_obj_new_bool(self->suppress_context);
    } else if (ol_obj_is_subclass_fast(self->base.type, &ol_type_OSError)) {
        // Reached by descent, so ConnectionError and TimeoutError have these attributes too,
        // although printing treats only OSError itself specially.
        if (attr == OL_QSTR_errno) {
            dest[0] = n == 0 ? ol_const_none : args[0];
        } else if (attr == OL_QSTR_strerror) {
            // Text given as the second argument wins over the tables. With the number alone the
            // text is looked up, and an unknown number gives None.
            if (n >= 2) {
                dest[0] = args[1];
            } else if (n == 1) {
                char buf[32];
                const char *msg = ol_common_errno_to_str(args[0], buf, sizeof(buf));
                dest[0] = msg ? ol_obj_new_str(msg, std::strlen(msg)) : ol_const_none;
            } else {
                dest[0] = ol_const_none;
            }
        } else if (attr == OL_QSTR_filename) {
            // The attributes are read by position: index 2 here and index 4 below, so filename2
            // needs at least five arguments.
            dest[0] = n > 2 ? args[2] : ol_const_none;
        } else if (attr == OL_QSTR_filename2) {
            dest[0] = n > 4 ? args[4] : ol_const_none;
        }
    }
}

// ---------------------------------------------------------------------------
// Raise routines.

void ol_raise_msg(const ol_obj_type_t *exc_type, ol_rom_error_text_t msg) {
    // Without a message the exception has an empty argument tuple, not a tuple with an empty
    // string.
    if (msg == nullptr) {
        nlr_raise(ol_obj_new_exception(exc_type));
    }
    nlr_raise(ol_obj_new_exception_msg(exc_type, msg));
}

void ol_raise_msg_varg(const ol_obj_type_t *exc_type, ol_rom_error_text_t fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    // The exception is built first and raised last because nlr_raise does not return, and va_end
    // has to run in between.
    ol_obj_t exc = ol_obj_new_exception_msg_vlist(exc_type, fmt, ap);
    va_end(ap);
    nlr_raise(exc);
}

void ol_raise_msg_vlist(const ol_obj_type_t *exc_type, ol_rom_error_text_t fmt, va_list args) {
    nlr_raise(ol_obj_new_exception_msg_vlist(exc_type, fmt, args));
}

void ol_raise_msg_str(const ol_obj_type_t *exc_type, const char *msg) {
    // The runtime text is passed as an argument and not as the format, so percent signs in it have
    // no effect.
    ol_raise_msg_varg(exc_type, OL_ERROR_TEXT("%s"), msg);
}

void ol_raise_type_arg(const ol_obj_type_t *exc_type, ol_obj_t arg) {
    nlr_raise(ol_obj_new_exception_arg1(exc_type, arg));
}

// A variadic function cannot pass its own arguments on to another one, so each of these opens a
// list and uses the vlist routine. The type is given by name, and the macro takes its address.
#define OL_DEFINE_RAISE_VARG_(fn, type)                           \
    void fn(ol_rom_error_text_t fmt, ...) {                       \
        va_list ap;                                               \
        va_start(ap, fmt);                                        \
        ol_obj_t exc = ol_obj_new_exception_msg_vlist(&type, fmt, ap); \
        va_end(ap);                                               \
        nlr_raise(exc);                                           \
    }

void ol_raise_ValueError(ol_rom_error_text_t msg) { ol_raise_msg(&ol_type_ValueError, msg); }
OL_DEFINE_RAISE_VARG_(ol_raise_ValueError_varg, ol_type_ValueError)
void ol_raise_TypeError(ol_rom_error_text_t msg) { ol_raise_msg(&ol_type_TypeError, msg); }
OL_DEFINE_RAISE_VARG_(ol_raise_TypeError_varg, ol_type_TypeError)
void ol_raise_AttributeError(ol_rom_error_text_t msg) { ol_raise_msg(&ol_type_AttributeError, msg); }
void ol_raise_IndexError(ol_rom_error_text_t msg) { ol_raise_msg(&ol_type_IndexError, msg); }
OL_DEFINE_RAISE_VARG_(ol_raise_IndexError_varg, ol_type_IndexError)
void ol_raise_RuntimeError(ol_rom_error_text_t msg) { ol_raise_msg(&ol_type_RuntimeError, msg); }
OL_DEFINE_RAISE_VARG_(ol_raise_RuntimeError_varg, ol_type_RuntimeError)
void ol_raise_NotImplementedError(ol_rom_error_text_t msg) { ol_raise_msg(&ol_type_NotImplementedError, msg); }
OL_DEFINE_RAISE_VARG_(ol_raise_NotImplementedError_varg, ol_type_NotImplementedError)
OL_DEFINE_RAISE_VARG_(ol_raise_OverflowError_varg, ol_type_OverflowError)

void ol_raise_TypeError_int_conversion(ol_obj_t arg) {
    ol_raise_TypeError_varg(OL_ERROR_TEXT("can't convert %s to int"), ol_obj_get_type_str(arg));
}

void ol_raise_ZeroDivisionError() { ol_raise_msg(&ol_type_ZeroDivisionError, OL_ERROR_TEXT("division by zero")); }

void ol_raise_StopIteration(ol_obj_t arg) {
    // Null and None differ: null gives no arguments, while None is stored as one. Both read back
    // as a value of None.
    if (arg == OL_OBJ_NULL) {
        nlr_raise(ol_obj_new_exception(&ol_type_StopIteration));
    }
    nlr_raise(ol_obj_new_exception_arg1(&ol_type_StopIteration, arg));
}

// Storing the number as a small int is what lets printing and strerror find its text later.
void ol_raise_OSError(int errno_) { ol_raise_type_arg(&ol_type_OSError, ol_obj_new_small_int(errno_)); }

// With text as the first argument, printing skips the number lookup and shows the message alone.
void ol_raise_OSError_msg(ol_rom_error_text_t msg) { ol_raise_msg(&ol_type_OSError, msg); }

// Here str becomes the second argument: printing appends it after the looked-up text, and strerror
// returns it in place of that text.
void ol_raise_OSError_errno_str(int errno_, ol_obj_t str) {
    ol_obj_t args[2] = {ol_obj_new_small_int(errno_), str};
    nlr_raise(ol_obj_new_exception_args(&ol_type_OSError, 2, args));
}

void ol_raise_recursion_depth() {
    ol_raise_RuntimeError(OL_ERROR_TEXT("maximum recursion depth exceeded"));
}

// Carries no message, so it needs nothing but the record, which can come from the reserved one
// when the heap is exhausted.
void ol_raise_MemoryError() { nlr_raise(ol_obj_new_exception(&ol_type_MemoryError)); }
