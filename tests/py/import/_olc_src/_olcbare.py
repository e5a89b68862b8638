name = "olc over a bare directory"
