program Control;
var
  i, j, n: Integer;
  s: string;
  c: Char;
begin
  for i := 1 to 3 do
    Write(i, ' ');
  for i := 3 downto 1 do
    Write(i, ' ');
  for i := 5 to 1 do
    Write('never');
  WriteLn;
  n := 0;
  while n < 100 do
  begin
    n := n + 7;
    if n mod 2 = 0 then
      Continue;
    if n > 50 then
      Break;
    Write(n, ' ');
  end;
  WriteLn('/', n);
  n := 0;
  repeat
    Inc(n);
    if n = 3 then Continue;
    Write(n);
  until n >= 6;
  WriteLn;
  for i := 1 to 4 do
  begin
    for j := 1 to 4 do
    begin
      if j > i then Break;
      Write(i * j, ' ');
    end;
  end;
  WriteLn;
  for i := 0 to 12 do
  begin
    case i of
      0: s := 'zero';
      1, 2: s := 'small';
      3..5: s := 'medium';
      6, 8..9: s := 'mixed';
    else
      s := 'big';
    end;
    Write(s, ' ');
  end;
  WriteLn;
  c := 'x';
  case c of
    'a'..'m': WriteLn('first half');
    'n'..'z': WriteLn('second half');
  end;
  if i > 100 then
    WriteLn('no')
  else if i > 10 then
    WriteLn('yes ', i)
  else
    WriteLn('no');
  { and/or stop at the first operand that decides; names ignore case }
  n := 0;
  if (n <> 0) and (10 div n > 1) then
    writeln('never')
  else
    WRITELN('short and');
  if (n = 0) or (10 div n > 1) then
    WriteLn('short or');
  s := 'ab';
  I := 1;
  while (i <= length(S)) and (s[i] <> 'x') do
    inc(I);
  WriteLn(i);
  { nested if / dangling else binds to the nearest if }
  if True then if False then WriteLn('inner') else WriteLn('else of inner');
end.
