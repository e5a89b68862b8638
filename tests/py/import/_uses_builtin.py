seen = shared_name
