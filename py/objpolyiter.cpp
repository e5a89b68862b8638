// The polymorphic iterator with a finaliser: next calls the stored function,
// and __del__ (run by the collector) calls the stored finaliser.
#include "py/objpolyiter.h"

#include "py/map.h"
#include "py/objdict.h"
#include "py/objfun.h"

static ol_obj_t polymorph_fin_iternext(ol_obj_t self_in) {
    return ol_obj_to_ptr<ol_obj_polymorph_iter_with_finaliser_t>(self_in)->iternext(self_in);
}

static ol_obj_t polymorph_fin_del(ol_obj_t self_in) {
    return ol_obj_to_ptr<ol_obj_polymorph_iter_with_finaliser_t>(self_in)->finaliser(self_in);
}
OL_DEFINE_CONST_FUN_OBJ_1(polymorph_fin_del_obj, polymorph_fin_del);

constexpr ol_rom_map_elem_t polymorph_fin_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___del__), OL_ROM_PTR(&polymorph_fin_del_obj)},
};
OL_DEFINE_CONST_DICT(polymorph_fin_locals_dict, polymorph_fin_locals_table);

OL_DEFINE_CONST_OBJ_TYPE(ol_type_polymorph_iter_with_finaliser, OL_QSTR_iterator, OL_TYPE_FLAG_ITER_NEXT,
                         iternext, polymorph_fin_iternext,
                         locals_dict, &polymorph_fin_locals_dict);
