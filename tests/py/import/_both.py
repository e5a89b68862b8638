which = "py"
