program AppendInPlace;
{ X := X + pieces grows X where it lies; the result must be the same as building a new
  string: through var parameters that alias, routines that read X meanwhile, strings
  shared by two variables, and pieces that raise half-way. }
{$R+}
uses SysUtils;
type
  TRec = record
    Name: string;
    Tags: array[1..2] of string;
  end;
var
  g, h: string;
  z, i: Integer;
  r: TRec;
  recs: array of TRec;
  arr: array[1..3] of string;
  dyn: array of string;

function ReadG: string;
begin
  Result := IntToStr(Length(g)) + g[1];
end;

function Fail(const Msg: string): string;
begin
  raise Exception.Create(Msg);
end;

procedure AddTo(var x: string);
begin
  x := x + '[' + IntToStr(Length(g)) + ']';
end;

procedure Twice(var a, b: string);
begin
  a := a + b + IntToStr(Length(b)) + b;
end;

procedure TagWithPeek(var x: string);
begin
  x := x + '(' + ReadG + ')';
end;

function Build2(n: Integer): string; forward;

function Build(n: Integer): string;
var
  k: Integer;
  acc: string;

  function Peek: string;
  begin
    Result := IntToStr(Length(acc));
  end;

begin
  acc := '';
  Result := '';
  for k := 1 to n do
  begin
    acc := acc + '<' + IntToStr(k) + '>' + Peek;
    Result := Result + IntToStr(k) + Build2(k) + ';';
  end;
  Result := Result + acc;
end;

function Build2(n: Integer): string;
begin
  Result := '';
  while n > 0 do
  begin
    Result := Result + Chr(Ord('a') + n - 1) + IntToStr(n);
    Dec(n);
  end;
end;

procedure Check(const What, Got: string);
begin
  WriteLn(What, ': ', Got);
end;

procedure Raising(var x: string; How: Integer);
var
  k: Integer;
begin
  k := 0;
  try
    case How of
      1: x := x + 'x' + Fail('boom') + 'y';
      2: x := x + 'x' + IntToStr(10 div k);
      3: x := x + 'x' + arr[k];
      4: x := x + IntToStr(StrToInt('12a'));
    end;
  except
    on E: Exception do
      Write(E.ClassName, ' ');
  end;
  WriteLn(x);
end;

procedure LocalRaising;
var
  s: string;
  k: Integer;
begin
  s := 'local';
  k := 0;
  try
    s := s + '-' + IntToStr(k) + Fail('half');
  except
    on E: Exception do
      Write(E.Message, ' ');
  end;
  try
    s := s + '-' + Chr(65 + 100 div k);
  except
    on E: Exception do
      Write(E.ClassName, ' ');
  end;
  try
    s := s + '-' + arr[k] + '-';
  except
    on E: Exception do
      Write(E.ClassName, ' ');
  end;
  WriteLn(s);
end;

begin
  { a routine reads the target while the pieces are evaluated }
  g := 'abc';
  g := g + ReadG + '|' + ReadG;
  Check('read meanwhile', g);
  g := 'abc';
  TagWithPeek(g);
  Check('read through var', g);

  { var parameters that alias the target or each other }
  g := 'abc';
  AddTo(g);
  Check('alias', g);
  g := 'ab';
  Twice(g, g);
  Check('twice', g);
  h := 'cd';
  Twice(h, g);
  Check('twice apart', h + ' ' + g);

  { copy on write: the other holder keeps the old text }
  g := 'shared';
  h := g;
  g := g + IntToStr(5) + 'x';
  Check('shared', g + ' ' + h);
  arr[1] := g;
  arr[1] := arr[1] + '!' + IntToStr(1);
  Check('shared element', arr[1] + ' ' + g);
  h := g;
  g := g + g + IntToStr(Length(g));
  Check('self', g + ' ' + h);

  { fields and elements }
  r.Name := 'n';
  for i := 1 to 3 do
  begin
    r.Name := r.Name + IntToStr(i) + ',';
    r.Tags[2] := r.Tags[2] + IntToStr(i) + r.Name;
  end;
  Check('record', r.Name + ' ' + r.Tags[2]);
  SetLength(recs, 2);
  SetLength(dyn, 2);
  dyn[1] := 'q';
  for i := 0 to 3 do
  begin
    recs[i mod 2].Tags[1] := recs[i mod 2].Tags[1] + IntToStr(i) + Format('%d', [i * i]);
    dyn[i div 2] := dyn[i div 2] + IntToStr(i) + '.';
  end;
  Check('array of records', recs[0].Tags[1] + ' ' + recs[1].Tags[1]);
  Check('dynamic array', dyn[0] + ' ' + dyn[1]);
  Check('build', Build(3));

  { a piece raises half-way: the target keeps its old value }
  g := 'keep';
  for i := 1 to 4 do
    Raising(g, i);
  arr[2] := 'elem';
  Raising(arr[2], 1);
  Raising(r.Name, 2);
  Raising(recs[1].Tags[2], 3);
  LocalRaising;
  z := 0;
  try
    g := g + 'x' + arr[z];
  except
    on E: Exception do
      WriteLn(E.ClassName, ' ', g);
  end;
  try
    dyn[z + 5] := dyn[z + 5] + IntToStr(z) + ReadG;
  except
    on E: Exception do
      WriteLn(E.ClassName, ' ', dyn[0]);
  end;
end.
