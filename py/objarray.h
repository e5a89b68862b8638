// array.array, bytearray and memoryview: one record and one set of operations.
// An array or bytearray owns a leaf block of len + free elements; a memoryview
// holds the base address of another object's memory and the offset of its
// first element, so the collector keeps that memory alive through the view.
#pragma once

#include "py/obj.h"

struct ol_obj_array_t {
    ol_obj_base_t base;
    // Bits 0-6 the element type code. Bit 7: for a memoryview, writable; for an
    // array or bytearray, the element block is shared (a view was taken of it,
    // or it is the caller's memory), so it is never resized in place or freed.
    size_t typecode : 8;
    // Array and bytearray: allocated but unused elements after len. Memoryview:
    // the offset, in elements, of the first element from items.
    size_t free : 24;
    size_t len;
    void *items;
};

constexpr uint8_t OL_OBJ_ARRAY_TYPECODE_FLAG_RW = 0x80;
constexpr uint8_t OL_OBJ_ARRAY_TYPECODE_FLAG_SHARED = 0x80;
constexpr uint8_t OL_OBJ_ARRAY_TYPECODE_MASK = 0x7f;
constexpr size_t OL_OBJ_ARRAY_FREE_MAX = 0xffffff;

extern const ol_obj_type_t ol_type_array;
extern const ol_obj_type_t ol_type_bytearray;
extern const ol_obj_type_t ol_type_memoryview;

// Constructors for other modules.
ol_obj_t ol_obj_new_bytearray(size_t n, const void *items);
ol_obj_t ol_obj_new_bytearray_of_zeros(size_t n);
// The bytearray's elements are the caller's n bytes at items, not copied.
ol_obj_t ol_obj_new_bytearray_by_ref(size_t n, void *items);
// A read-only view of nitems elements of typecode at items.
ol_obj_t ol_obj_new_memoryview(char typecode, size_t nitems, void *items);
