// Maps and sets: table sizes, slot order from the probe and rehash rules, the
// empty-or-deleted rule on removal, kept keys, ordered and fixed maps, and set
// toggling. Expected layouts are worked out by hand from those rules: a small
// int hashes to itself, so its first slot is its value modulo the table size.
#include <string>

#include "py/map.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "tests/unit/test_support.h"

namespace {

ol_obj_t I(ol_int_t v) { return ol_obj_new_small_int(v); }
ol_obj_t Q(qstr q) { return ol_obj_new_qstr(q); }
// Interned at run time: the firmware itself has no names "a", "b", "c".
ol_obj_t S(const char *text) { return ol_obj_new_qstr(qstr_from_str(text)); }

// One slot as text: "_" empty, "x" deleted, otherwise the key's repr.
std::string slot_text(ol_obj_t key) {
    if (key == OL_OBJ_NULL) {
        return "_";
    }
    if (key == OL_OBJ_SENTINEL) {
        return "x";
    }
    return str_of(key, PRINT_REPR);
}

std::string layout(const ol_map_t &map) {
    std::string s;
    for (size_t i = 0; i < map.alloc; i++) {
        s.append(i ? " " : "").append(slot_text(map.table[i].key));
    }
    return s;
}

std::string layout(const ol_set_t &set) {
    std::string s;
    for (size_t i = 0; i < set.alloc; i++) {
        s.append(i ? " " : "").append(slot_text(set.table[i]));
    }
    return s;
}

void store(ol_map_t *map, ol_obj_t key, ol_obj_t value) {
    ol_map_lookup(map, key, OL_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
}

// Removes key and checks the value comes back in the returned slot.
void remove_expecting(ol_map_t *map, ol_obj_t key, ol_obj_t value) {
    ol_map_elem_t *e = ol_map_lookup(map, key, OL_MAP_LOOKUP_REMOVE_IF_FOUND);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value, value);
    e->value = OL_OBJ_NULL;
}

}  // namespace

class Map : public InterpreterTest {};

TEST_F(Map, TableSizesFollowTheList) {
    struct Case {
        size_t at_least, size;
    };
    const Case cases[] = {
        {0, 0},   {1, 2},      {2, 2},      {3, 4},      {11, 12},      {13, 17},
        {18, 23}, {24, 29},    {389, 389},  {3000, 3229}, {54907, 54907},
        // Beyond the list: x + x / 2, made odd.
        {54908, 82363}, {100000, 150001},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ol_get_hash_alloc_greater_or_equal_to(c.at_least), c.size) << c.at_least;
    }
}

// A table grows only when it has neither an empty nor a deleted slot for the
// new key, to the size for alloc + 1.
TEST_F(Map, HashTablesGrowThroughTheSizes) {
    ol_map_t map;
    ol_map_init(&map, 0);
    EXPECT_EQ(map.table, nullptr);
    std::string seen;
    size_t last = 0;
    for (int k = 0; k < 23; k++) {
        store(&map, I(k * 7), I(k));
        if (map.alloc != last) {
            last = map.alloc;
            seen += std::to_string(last) + " ";
        }
    }
    EXPECT_EQ(seen, "2 4 6 8 10 12 17 23 ");
    EXPECT_EQ(map.used, 23u);
    for (int k = 0; k < 23; k++) {
        ol_map_elem_t *e = ol_map_lookup(&map, I(k * 7), OL_MAP_LOOKUP);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->value, I(k));
    }
    // 23 keys in 23 slots: one more forces the next size.
    store(&map, I(1000), I(0));
    EXPECT_EQ(map.alloc, 29u);
}

TEST_F(Map, SlotOrderOfSmallExamples) {
    // Keys 6, 3, 4 from an empty map:
    //   6 -> size 2, 6 % 2 = 0            [6 _]
    //   3 -> 3 % 2 = 1                    [6 3]
    //   4 -> 4 % 2 = 0, 0 and 1 full: rehash to 4 in old slot order,
    //        6 % 4 = 2, 3 % 4 = 3, then 4 % 4 = 0   [4 _ 6 3]
    ol_obj_t d = ol_obj_new_dict(0);
    ol_obj_dict_store(d, I(6), S("a"));
    ol_obj_dict_store(d, I(3), S("b"));
    ol_obj_dict_store(d, I(4), S("c"));
    EXPECT_EQ(layout(*ol_obj_dict_get_map(d)), "4 _ 6 3");
    EXPECT_EQ(str_of(d), "{4: 'c', 6: 'a', 3: 'b'}");

    // {'a': 1, 'b': 2, 'c': 3} built with exactly 3 slots; hash('a') = 196,
    // hash('b') = 199, hash('c') = 198:
    //   a -> 196 % 3 = 1; b -> 199 % 3 = 1, taken -> 2; c -> 198 % 3 = 0.
    ol_obj_t abc = ol_obj_new_dict(3);
    ol_obj_dict_store(abc, S("a"), I(1));
    ol_obj_dict_store(abc, S("b"), I(2));
    ol_obj_dict_store(abc, S("c"), I(3));
    EXPECT_EQ(str_of(abc), "{'c': 3, 'a': 1, 'b': 2}");

    // A negative hash is taken as unsigned: -1 is 4294967295, and
    // 4294967295 % 10 = 5 (not Python's -1 % 10 = 9).
    ol_map_t neg;
    ol_map_init(&neg, 10);
    store(&neg, I(-1), I(0));
    EXPECT_EQ(layout(neg), "_ _ _ _ _ -1 _ _ _ _");
}

TEST_F(Map, RehashReAddsInOldSlotOrder) {
    // Four slots filled as [0 1 2 7] (7 went in first, to 7 % 4 = 3). Adding 3
    // finds no free slot, so the table becomes 6 slots, re-adding 0, 1, 2, 7 in
    // slot order: 0 -> 0, 1 -> 1, 2 -> 2, 7 % 6 = 1 taken, 2 taken -> 3; then
    // 3 % 6 = 3 taken -> 4. Insertion order (7 first) would give [0 7 1 2 3 _].
    ol_map_t map;
    ol_map_init(&map, 4);
    for (int k : {7, 1, 2, 0}) {
        store(&map, I(k), I(k * 10));
    }
    EXPECT_EQ(layout(map), "0 1 2 7");
    store(&map, I(3), I(30));
    EXPECT_EQ(layout(map), "0 1 2 7 3 _");
    for (int k : {0, 1, 2, 3, 7}) {
        EXPECT_EQ(ol_map_lookup(&map, I(k), OL_MAP_LOOKUP)->value, I(k * 10));
    }
}

TEST_F(Map, RemoveLeavesEmptyOrDeletedSlots) {
    // 1, 5 and 9 all start at slot 1 of 4: [_ 1 5 9].
    ol_map_t map;
    ol_map_init(&map, 4);
    for (int k : {1, 5, 9}) {
        store(&map, I(k), I(k * 10));
    }
    EXPECT_EQ(layout(map), "_ 1 5 9");
    // Slot 0 after 9 is empty, so 9's slot ends no chain: empty.
    remove_expecting(&map, I(9), I(90));
    EXPECT_EQ(layout(map), "_ 1 5 _");
    // 5 is reached through 1's slot: deleted.
    remove_expecting(&map, I(1), I(10));
    EXPECT_EQ(layout(map), "_ x 5 _");
    EXPECT_EQ(map.used, 1u);
    EXPECT_EQ(ol_map_lookup(&map, I(5), OL_MAP_LOOKUP)->value, I(50));
    EXPECT_EQ(ol_map_lookup(&map, I(1), OL_MAP_LOOKUP), nullptr);
    EXPECT_EQ(ol_map_lookup(&map, I(1), OL_MAP_LOOKUP_REMOVE_IF_FOUND), nullptr);
    // 13 starts at slot 1: the first deleted slot on its path takes it.
    store(&map, I(13), I(130));
    EXPECT_EQ(layout(map), "_ 13 5 _");
    EXPECT_EQ(map.used, 2u);
}

TEST_F(Map, AFullTableReusesADeletedSlotWithoutGrowing) {
    // [0 1]; removing 0 (slot 1 follows, filled) leaves [x 1]; 2 % 2 = 0 finds
    // no empty slot all the way round and takes the deleted one.
    ol_map_t map;
    ol_map_init(&map, 2);
    store(&map, I(0), I(0));
    store(&map, I(1), I(1));
    remove_expecting(&map, I(0), I(0));
    EXPECT_EQ(layout(map), "x 1");
    EXPECT_EQ(ol_map_lookup(&map, I(4), OL_MAP_LOOKUP), nullptr);
    store(&map, I(2), I(2));
    EXPECT_EQ(layout(map), "2 1");
    EXPECT_EQ(map.alloc, 2u);
}

// FIXME: also 1 then True, once bool compares equal to int.
TEST_F(Map, AnEqualKeyKeepsTheFirstKey) {
    // A heap str and the interned string of the same text are equal keys.
    ol_obj_t heap = ol_obj_new_str("zq_key", 6);
    ol_obj_t interned = S("zq_key");
    ASSERT_FALSE(ol_obj_is_qstr(heap));
    for (bool heap_first : {true, false}) {
        ol_obj_t first = heap_first ? heap : interned;
        ol_obj_t second = heap_first ? interned : heap;
        ol_map_t map;
        ol_map_init(&map, 0);
        store(&map, I(0), I(0));  // so that keys compare by value
        store(&map, first, I(1));
        store(&map, second, I(2));
        ol_map_elem_t *e = ol_map_lookup(&map, second, OL_MAP_LOOKUP);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->key, first) << heap_first;
        EXPECT_EQ(e->value, I(2));
        EXPECT_EQ(map.used, 2u);
    }
}

TEST_F(Map, InternedKeysAndStrKeys) {
    ol_map_t map;
    ol_map_init(&map, 0);
    store(&map, Q(OL_QSTR_index), I(0));
    EXPECT_TRUE(map.all_keys_are_qstrs);
    // A heap str with the same text finds the interned key, and the map stays
    // all-interned.
    ol_obj_t heap_key = ol_obj_new_str("zq_key", 6);
    ASSERT_FALSE(ol_obj_is_qstr(heap_key));
    ol_obj_t key = S("zq_key");
    store(&map, key, I(1));
    ol_map_elem_t *e = ol_map_lookup(&map, heap_key, OL_MAP_LOOKUP);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->key, key);
    EXPECT_TRUE(map.all_keys_are_qstrs);
    // Other keys cannot be present and are not even hashed: an unhashable key
    // is simply absent.
    ol_obj_t list = ol_obj_new_list(0, nullptr);
    EXPECT_EQ(ol_map_lookup(&map, list, OL_MAP_LOOKUP), nullptr);
    EXPECT_EQ(ol_map_lookup(&map, I(qstr_hash(OL_QSTR_index)), OL_MAP_LOOKUP), nullptr);

    // Once a non-interned key is in, keys compare by value and are hashed.
    store(&map, I(7), I(2));
    EXPECT_FALSE(map.all_keys_are_qstrs);
    EXPECT_EQ(ol_map_lookup(&map, heap_key, OL_MAP_LOOKUP)->value, I(1));
    ol_obj_t exc = raised_by([&] { ol_map_lookup(&map, list, OL_MAP_LOOKUP); });
    ASSERT_NE(exc, OL_OBJ_NULL);
    EXPECT_EQ(ol_obj_get_type(exc), &ol_type_TypeError);
    EXPECT_EQ(str_of(exc), "unsupported type for __hash__: 'list'");

    // A heap str key is found by its interned twin.
    ol_map_t by_str;
    ol_map_init(&by_str, 0);
    store(&by_str, ol_obj_new_str("zq_other", 8), I(3));
    EXPECT_FALSE(by_str.all_keys_are_qstrs);
    EXPECT_EQ(ol_map_lookup(&by_str, S("zq_other"), OL_MAP_LOOKUP)->value, I(3));
}

TEST_F(Map, OrderedMapsKeepInsertionOrder) {
    ol_map_t map;
    ol_map_init(&map, 0);
    map.is_ordered = 1;
    const ol_int_t keys[] = {9, 2, 7, 4, 5};
    for (ol_int_t k : keys) {
        store(&map, I(k), I(k * 10));
        // Arrays grow by 4 entries at a time.
        EXPECT_EQ(map.alloc, map.used <= 4 ? 4u : 8u);
    }
    EXPECT_EQ(layout(map), "9 2 7 4 5 _ _ _");
    EXPECT_FALSE(map.all_keys_are_qstrs);
    // Overwriting keeps the position.
    store(&map, I(2), I(0));
    EXPECT_EQ(layout(map), "9 2 7 4 5 _ _ _");

    // Removal moves the tail down and hands the value back in the slot just
    // past the new end, with an empty key; the caller clears the value.
    ol_map_elem_t *e = ol_map_lookup(&map, I(7), OL_MAP_LOOKUP_REMOVE_IF_FOUND);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e, &map.table[4]);
    EXPECT_EQ(e->key, OL_OBJ_NULL);
    EXPECT_EQ(e->value, I(70));
    e->value = OL_OBJ_NULL;
    EXPECT_EQ(layout(map), "9 2 4 5 _ _ _ _");
    EXPECT_EQ(map.used, 4u);
    EXPECT_EQ(ol_map_lookup(&map, I(7), OL_MAP_LOOKUP), nullptr);
    remove_expecting(&map, I(5), I(50));
    remove_expecting(&map, I(9), I(90));
    EXPECT_EQ(layout(map), "2 4 _ _ _ _ _ _");
    EXPECT_EQ(ol_map_lookup(&map, I(4), OL_MAP_LOOKUP)->value, I(40));
}

TEST_F(Map, DeinitAndClear) {
    ol_map_t map;
    ol_map_init(&map, 4);
    map.is_ordered = 1;
    store(&map, I(1), I(1));
    ol_map_clear(&map);
    EXPECT_EQ(map.alloc, 0u);
    EXPECT_EQ(map.used, 0u);
    EXPECT_EQ(map.table, nullptr);
    EXPECT_TRUE(map.all_keys_are_qstrs);
    EXPECT_TRUE(map.is_ordered);
    store(&map, I(2), I(2));
    EXPECT_EQ(layout(map), "2 _ _ _");

    // Deinit of a fixed map leaves its constant table alone.
    static constexpr ol_rom_map_elem_t table[] = {{OL_ROM_QSTR(OL_QSTR_end), OL_ROM_INT(1)}};
    ol_map_t fixed;
    ol_map_init_fixed_table(&fixed, 1, table);
    EXPECT_EQ(fixed.rom_table, table);
    ol_map_deinit(&fixed);
    EXPECT_EQ(fixed.alloc, 0u);
    EXPECT_TRUE(fixed.is_fixed && fixed.is_ordered && fixed.all_keys_are_qstrs);
}

// ---------------------------------------------------------------------------
// Fixed maps in flash.

namespace {

constinit const ol_rom_map_elem_t fixed_table[] = {
    {OL_ROM_QSTR(OL_QSTR_index), OL_ROM_INT(7)},
    {OL_ROM_QSTR(OL_QSTR_json), OL_ROM_PTR(&ol_const_empty_tuple_obj)},
    {OL_ROM_QSTR(OL_QSTR_dir), OL_ROM_WORD(ol_const_true)},
};
// constinit: the table and the dict must be compile-time data, built by no
// start-up code.
constinit const ol_obj_dict_t fixed_dict = {{&ol_type_dict}, ol_map_fixed(fixed_table)};
OL_DEFINE_CONST_DICT(fixed_dict_by_macro, fixed_table);
static_assert(fixed_dict_by_macro.map.is_fixed && fixed_dict_by_macro.map.is_ordered &&
              fixed_dict_by_macro.map.all_keys_are_qstrs);
static_assert(fixed_dict_by_macro.map.used == 3 && fixed_dict_by_macro.map.alloc == 3);

}  // namespace

TEST_F(Map, FixedMapsAreSearchedInPlace) {
    ol_map_t *map = const_cast<ol_map_t *>(&fixed_dict.map);
    EXPECT_EQ(ol_map_lookup(map, Q(OL_QSTR_index), OL_MAP_LOOKUP)->value, I(7));
    EXPECT_EQ(ol_map_lookup(map, Q(OL_QSTR_json), OL_MAP_LOOKUP)->value, ol_const_empty_tuple());
    EXPECT_EQ(ol_map_lookup(map, ol_obj_new_str("dir", 3), OL_MAP_LOOKUP)->value, ol_const_true);
    EXPECT_EQ(ol_map_lookup(map, S("a"), OL_MAP_LOOKUP), nullptr);
    EXPECT_EQ(ol_map_lookup(map, I(7), OL_MAP_LOOKUP), nullptr);
    EXPECT_EQ(ol_map_lookup(map, Q(OL_QSTR_dir), OL_MAP_LOOKUP), &map->table[2]);
    // Table order is the print order.
    EXPECT_EQ(str_of(ol_obj_from_ptr(&fixed_dict_by_macro)), "{'index': 7, 'json': (), 'dir': True}");

    ol_obj_t exc = raised_by([&] {
        ol_obj_dict_store(ol_obj_from_ptr(&fixed_dict), S("a"), I(1));
    });
    ASSERT_NE(exc, OL_OBJ_NULL);
    EXPECT_EQ(ol_obj_get_type(exc), &ol_type_TypeError);
    EXPECT_EQ(ol_map_lookup(map, S("a"), OL_MAP_LOOKUP), nullptr);
}

TEST_F(Map, TheEmptyDict) {
    const ol_map_t &map = ol_const_empty_dict_obj.map;
    EXPECT_TRUE(map.is_fixed && map.is_ordered);
    EXPECT_EQ(map.alloc, 0u);
    EXPECT_EQ(map.table, nullptr);
    EXPECT_EQ(ol_map_lookup(const_cast<ol_map_t *>(&map), S("a"), OL_MAP_LOOKUP), nullptr);
    EXPECT_EQ(str_of(ol_const_empty_dict()), "{}");
    EXPECT_NE(raised_by([] { ol_obj_dict_store(ol_const_empty_dict(), I(1), I(1)); }), OL_OBJ_NULL);
}

TEST_F(Map, DictPrintsAsJsonWithTheSinksSeparators) {
    ol_obj_t d = ol_obj_new_dict(2);
    // 1 % 2 = 1; hash('a') = 196, 196 % 2 = 0.
    ol_obj_dict_store(d, I(1), ol_const_none);
    ol_obj_dict_store(d, S("a"), ol_const_true);
    string_sink_t sink;
    ol_print_ext_t ext{sink.print, ",", ":"};
    ol_obj_print_helper(&ext.base, d, PRINT_JSON);
    EXPECT_EQ(sink.text, "{\"a\":true,\"1\":null}");
    EXPECT_EQ(str_of(d), "{'a': True, 1: None}");
}

// ---------------------------------------------------------------------------
// Sets.

class Set : public InterpreterTest {};

TEST_F(Set, SlotOrderAndGrowth) {
    // The same arithmetic as for maps: 6, 3, 4 give [4 _ 6 3].
    ol_set_t set;
    ol_set_init(&set, 0);
    for (int k : {6, 3, 4}) {
        EXPECT_EQ(ol_set_lookup(&set, I(k), OL_MAP_LOOKUP_ADD_IF_NOT_FOUND), I(k));
    }
    EXPECT_EQ(layout(set), "4 _ 6 3");
    EXPECT_EQ(set.used, 3u);
    ol_set_lookup(&set, I(1), OL_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    EXPECT_EQ(layout(set), "4 1 6 3");
    // Adding a present key returns the stored key and adds nothing.
    EXPECT_EQ(ol_set_lookup(&set, I(1), OL_MAP_LOOKUP_ADD_IF_NOT_FOUND), I(1));
    EXPECT_EQ(set.used, 4u);
    // Full: 8 grows the table to 6, re-adding in slot order: 4 % 6 = 4, 1 -> 1,
    // 6 % 6 = 0, 3 -> 3; then 8 % 6 = 2.
    ol_set_lookup(&set, I(8), OL_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    EXPECT_EQ(layout(set), "6 1 8 3 4 _");
    EXPECT_EQ(ol_set_lookup(&set, I(5), OL_MAP_LOOKUP), OL_OBJ_NULL);
}

TEST_F(Set, ToggleRemoveAndRemoveFirst) {
    ol_set_t set;
    ol_set_init(&set, 4);
    const ol_map_lookup_kind_t toggle = OL_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND;
    // 1, 5, 9 start at slot 1: [_ 1 5 9].
    for (int k : {1, 5, 9}) {
        EXPECT_EQ(ol_set_lookup(&set, I(k), toggle), I(k));
    }
    EXPECT_EQ(layout(set), "_ 1 5 9");
    // Toggling a present key removes it, with the deleted-slot rule.
    EXPECT_EQ(ol_set_lookup(&set, I(5), toggle), I(5));
    EXPECT_EQ(layout(set), "_ 1 x 9");
    EXPECT_EQ(set.used, 2u);
    EXPECT_EQ(ol_set_lookup(&set, I(5), OL_MAP_LOOKUP), OL_OBJ_NULL);
    EXPECT_EQ(ol_set_lookup(&set, I(5), OL_MAP_LOOKUP_REMOVE_IF_FOUND), OL_OBJ_NULL);
    // And back: 13 starts at 1 and takes the deleted slot 2.
    EXPECT_EQ(ol_set_lookup(&set, I(13), toggle), I(13));
    EXPECT_EQ(layout(set), "_ 1 13 9");

    // Remove-first walks from slot 0: 1 (slot 2 follows, filled: deleted),
    // then 13 (slot 3 filled: deleted), then 9 (slot 0 empty: empty).
    EXPECT_EQ(ol_set_remove_first(&set), I(1));
    EXPECT_EQ(layout(set), "_ x 13 9");
    EXPECT_EQ(ol_set_remove_first(&set), I(13));
    EXPECT_EQ(layout(set), "_ x x 9");
    EXPECT_EQ(ol_set_remove_first(&set), I(9));
    EXPECT_EQ(layout(set), "_ x x _");
    EXPECT_EQ(set.used, 0u);
    EXPECT_EQ(ol_set_remove_first(&set), OL_OBJ_NULL);

    ol_set_clear(&set);
    EXPECT_EQ(set.alloc, 0u);
    EXPECT_EQ(set.table, nullptr);
    EXPECT_EQ(ol_set_remove_first(&set), OL_OBJ_NULL);
    EXPECT_EQ(ol_set_lookup(&set, I(1), OL_MAP_LOOKUP), OL_OBJ_NULL);
}

TEST_F(Set, StrAndInternedTextsAreOneElement) {
    ol_set_t set;
    ol_set_init(&set, 0);
    ol_obj_t heap = ol_obj_new_str("zq_elem", 7);
    ol_set_lookup(&set, heap, OL_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    EXPECT_EQ(ol_set_lookup(&set, S("zq_elem"), OL_MAP_LOOKUP_ADD_IF_NOT_FOUND), heap);
    EXPECT_EQ(set.used, 1u);
    ol_obj_t exc = raised_by([&] {
        ol_set_lookup(&set, ol_obj_new_list(0, nullptr), OL_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    });
    EXPECT_NE(exc, OL_OBJ_NULL);
    EXPECT_EQ(set.used, 1u);
}
