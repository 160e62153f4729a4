program VariantTypes;
{ Variants in and out of every simple type, operators, comparisons and conversion errors.
  The first block once stored a number in a string's place and crashed. }
uses SysUtils, Variants;

var
  v, w: Variant;
  s: string;
  i: Integer;
  i64: Int64;
  d: Double;
  b: Boolean;
  c: Char;

procedure TakeConst(const S: string);
begin
  WriteLn('const: ', S);
end;

procedure LocalVariant;
var
  lv: Variant;
  ls: string;
begin
  lv := 42;
  ls := lv;
  WriteLn('local: ', ls);
end;

function Twice(V: Variant): Variant;
begin
  Result := V + V;
end;

procedure Show(const What: string; const V: Variant);
begin
  WriteLn(What, ' = ', V, ' (', VarType(V), ')');
end;

begin
  v := 5;
  s := v;
  WriteLn('number: ', s);
  v := True;
  s := v;
  WriteLn('boolean: ', s);
  v := 12;
  TakeConst(v);
  LocalVariant;

  i := 7; v := i; Show('integer', v);
  i64 := 10000000000; v := i64; Show('int64', v);
  d := 1.5; v := d; Show('double', v);
  s := 'text'; v := s; Show('string', v);
  c := 'x'; v := c; Show('char', v);
  b := False; v := b; Show('boolean', v);
  v := Null; WriteLn('null: ', VarType(v), ' ', VarIsNull(v), ' ', VarIsEmpty(v));
  v := Unassigned; WriteLn('unassigned: ', VarType(v), ' ', VarIsNull(v), ' ', VarIsEmpty(v));
  WriteLn('codes: ', varEmpty, ' ', varNull, ' ', varSmallint, ' ', varInteger, ' ', varDouble, ' ',
    varBoolean, ' ', varString, ' ', varInt64, ' ', varByte);

  // out of a Variant, with Delphi's conversions
  v := '42'; i := v; WriteLn('string to integer: ', i);
  v := '3.25'; d := v; WriteLn('string to double: ', d:0:2);
  v := 2.5; i := v; WriteLn('2.5 to integer: ', i);
  v := 3.5; i := v; WriteLn('3.5 to integer: ', i);
  v := True; i := v; WriteLn('true to integer: ', i);
  v := 'true'; b := v; WriteLn('''true'' to boolean: ', b);
  v := 0; b := v; WriteLn('0 to boolean: ', b);
  v := 1.5; s := v; WriteLn('1.5 to string: ', s);
  v := Unassigned; s := v; i := v; WriteLn('unassigned to string and integer: [', s, '] ', i);

  // operators
  i := 5; v := i;
  Show('v + 2', v + 2);
  Show('v * 2.5', v * 2.5);
  Show('v / 2', v / 2);
  Show('v div 2', v div 2);
  Show('v mod 2', v mod 2);
  Show('-v', -v);
  v := '5'; Show('''5'' + 2', v + 2);
  v := 'ab'; Show('''ab'' + ''x''', v + 'x');
  s := 'pre-' + v; WriteLn(s);
  i := MaxInt; v := i; Show('MaxInt + 1', v + 1);
  v := True; Show('not True', not v);
  v := True; w := False; Show('True and False', v and w);
  i := 6; v := i; i := 3; w := i; Show('6 and 3', v and w);
  v := Null; WriteLn('Null + 1 is Null: ', VarIsNull(v + 1));
  i := 21; Show('Twice(21)', Twice(i));

  // comparisons
  i := 5; v := i;
  WriteLn(v = 5, ' ', v > 3, ' ', v < 3, ' ', v <> 5, ' ', v >= 5.0);
  v := 'abc';
  WriteLn(v = 'abc', ' ', v < 'abd', ' ', v > 'b');
  v := '10';
  WriteLn(v = 10, ' ', v > 9);
  v := Null;
  WriteLn(v = Null);
  i := 3; v := i;
  if v = 3 then WriteLn('if on a Variant comparison');
  v := True;
  if v then WriteLn('if on a Variant');

  // conversions that cannot be made are script errors the script can catch
  try v := 'abc'; i := v; WriteLn(i); except on E: Exception do WriteLn(E.ClassName, ': ', E.Message); end;
  try v := Null; s := v; WriteLn(s); except on E: Exception do WriteLn(E.ClassName, ': ', E.Message); end;
  try v := Null; i := v; WriteLn(i); except on E: Exception do WriteLn(E.ClassName, ': ', E.Message); end;
  try i := 5; v := i; w := v + 'x'; WriteLn(w); except on E: Exception do WriteLn(E.ClassName, ': ', E.Message); end;
  try v := 'abc'; d := v; WriteLn(d); except on E: Exception do WriteLn(E.ClassName, ': ', E.Message); end;
  try v := 'maybe'; b := v; WriteLn(b); except on E: EVariantError do WriteLn('caught as EVariantError: ', E.Message); end;
  try v := Null; TakeConst(v); except on E: Exception do WriteLn(E.ClassName, ': ', E.Message); end;
end.
