word = "part from olc"
