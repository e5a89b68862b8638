name = "the olc file, which a package beats"
