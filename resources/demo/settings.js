window.demoSettings = { title: 'Ostrel demo', background: '#203040', box: '#f0a020' };
