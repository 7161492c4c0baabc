begin /* c */ p.q(i_a /* c */ => 'x' -- c
, "i_b" => /* c */ NULL); -- done
p.r(NULL, 'x', 7); end;