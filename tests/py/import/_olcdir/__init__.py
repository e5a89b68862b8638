name = "package with an initialiser"
