movies = 'intro'
films = { 'a' }
