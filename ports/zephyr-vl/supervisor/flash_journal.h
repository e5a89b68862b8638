// Page rewrites of the drive that survive a power cut at any program or erase.
// The new image of a page is first complete in the scratch page; a record in
// the journal page then names the page and the image's checksum; only then is
// the page erased and programmed, and a completion mark is programmed into
// the record. Start-up finishes a page whose record has no mark from the
// scratch page, if the image there still has the record's checksum.
#pragma once

#include <cstdint>

// CRC-32 (the reflected 0xEDB88320 polynomial), continued from `crc` (0 to
// start): the checksum of page images and records.
uint32_t flash_journal_crc32(uint32_t crc, const uint8_t *data, uint32_t len);

// At initialisation, after the geometry is known: finds where the next record
// goes and finishes an interrupted rewrite.
void flash_journal_recover();

// Erases the scratch page for a new image. The page of a record that is still
// open (its rewrite failed) is first written from the scratch page; while that
// fails, the scratch page is kept and the answer is false.
bool flash_journal_erase_scratch();

// The checksum of the image in the scratch page, read back; false when a read
// fails.
bool flash_journal_scratch_crc(uint32_t *crc);

// Rewrites `page` with the image that is complete in the scratch page and has
// the checksum `image_crc`. The page is programmed from `blocks` (one buffer
// per block holding the same image) or, when null, from the scratch page.
// False when the page may not hold the image; the record then stays open, and
// the next erase of the scratch page or the next start-up finishes the page.
bool flash_journal_commit(uint32_t page, uint32_t image_crc, uint8_t *const *blocks);

// The page of an open record (a rewrite that failed), or -1. Erased space in
// it is not programmed directly, which a later replay would undo.
int32_t flash_journal_open_page();
