leaf = "in the bare directory"
