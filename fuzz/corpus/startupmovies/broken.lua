movies = { 'intro'
