qz.tic_handler = function ( { ;
