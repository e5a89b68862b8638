# Start-up of an (almost) empty program.
pass
